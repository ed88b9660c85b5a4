#include "logview.h"

#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

LogView::LogView(QTextEdit *view)
    : QObject(view)
    , view(view)
{
    view->document()->setUndoRedoEnabled(false);
    view->installEventFilter(this);
}

static bool hasMarkup(const QString &text)
{
    return text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&'));
}

// Text without markup as the HTML parser would show it, without the parser's
// cost: blanks collapse to one, and a line starts with no blank.
static QString shownPlainText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    bool lineStart = true;
    bool blank = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            if (blank)
                shown += QLatin1Char(' ');
            shown += QChar::LineSeparator;
            lineStart = true;
            blank = false;
        } else if (c.isSpace() && c != QChar::Nbsp) {
            blank = !lineStart;
        } else {
            if (blank)
                shown += QLatin1Char(' ');
            shown += c;
            lineStart = false;
            blank = false;
        }
    }
    if (blank)
        shown += QLatin1Char(' ');
    return shown;
}

static void insertLogText(QTextCursor &cursor, const QString &text)
{
    if (hasMarkup(text))
        cursor.insertHtml(QString(text).replace(QLatin1Char('\n'), QLatin1String("<br>")));
    else
        cursor.insertText(shownPlainText(text), QTextCharFormat());
}

void LogView::show(const QString &log)
{
    latest = log;
    behind = view->isHidden();
    if (!behind)
        update(log);
}

bool LogView::eventFilter(QObject *watched, QEvent *event)
{
    // ShowToParent also comes when the window itself is not shown yet.
    const bool shown = event->type() == QEvent::Show || event->type() == QEvent::ShowToParent;
    if (watched == view && shown && behind) {
        behind = false;
        update(latest);
    }
    return QObject::eventFilter(watched, event);
}

void LogView::update(const QString &log)
{
    if (!log.startsWith(committed)) {
        view->clear();
        committed.clear();
        tailStart = 0;
    }
    const QString added = log.mid(committed.size());
    const int lineEnd = added.lastIndexOf(QLatin1Char('\n')) + 1;

    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    cursor.setPosition(tailStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (lineEnd > 0) {
        // The new lines less their last line feed, which becomes a block break.
        insertLogText(cursor, added.left(lineEnd - 1));
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        committed += added.leftRef(lineEnd);
        tailStart = cursor.position();
    }
    const QString tail = added.mid(lineEnd);
    if (!tail.isEmpty())
        insertLogText(cursor, tail);
    cursor.endEditBlock();
}
