#include "logview.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

LogView::LogView(QTextEdit *view)
    : view(view)
{
    view->document()->setUndoRedoEnabled(false);
}

static QString htmlLines(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

void LogView::show(const QString &log)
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
        cursor.insertHtml(htmlLines(added.left(lineEnd - 1)));
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        committed += added.leftRef(lineEnd);
        tailStart = cursor.position();
    }
    const QString tail = added.mid(lineEnd);
    if (!tail.isEmpty())
        cursor.insertHtml(tail);
    cursor.endEditBlock();
}
