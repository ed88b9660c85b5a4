#include "logview.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

// A block of this many characters is laid out in a few milliseconds; one block
// of the whole log would be laid out in one go, for seconds.
static const int pieceLength = 16 * 1024;
// Pieces are added for this long before the event loop gets its turn.
static const int turnMilliseconds = 25;

LogView::LogView(QTextEdit *view, const QString &log, qreal mostHeight, QObject *parent)
    : QObject(parent)
    , view(view)
    , log(log)
    , mostHeight(mostHeight)
    , nextPiece(new QTimer(this))
{
    view->document()->setUndoRedoEnabled(false);
    view->installEventFilter(this);
    nextPiece->setSingleShot(true);
    nextPiece->setInterval(0);
    connect(nextPiece, &QTimer::timeout, this, &LogView::catchUp);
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

void LogView::logChanged(int unchangedUpTo)
{
    if (unchangedUpTo < committed) {
        view->clear();
        committed = 0;
        tailStart = 0;
    }
    behind = true;
    if (!view->isHidden())
        catchUp();
}

bool LogView::eventFilter(QObject *watched, QEvent *event)
{
    // ShowToParent also comes when the window itself is not shown yet.
    const bool shown = event->type() == QEvent::Show || event->type() == QEvent::ShowToParent;
    if (watched == view && shown && behind)
        catchUp();
    return QObject::eventFilter(watched, event);
}

// Adds the log's lines from `committed` up to the line feed at `end`, and a
// block for what follows.
void LogView::insertLines(int end)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // The last line feed becomes the block break.
    insertLogText(cursor, log.mid(committed, end - committed));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
    committed = end + 1;
    tailStart = cursor.position();
}

// Drops the oldest quarter of the blocks once the document is too tall: a turn
// of its own, since every block after them moves.
bool LogView::dropOldestLines()
{
    QTextDocument *document = view->document();
    if (document->blockCount() < 2 || document->documentLayout()->documentSize().height() <= mostHeight)
        return false;
    const int dropped = document->findBlockByNumber(std::max(1, document->blockCount() / 4)).position();
    QTextCursor cursor(document);
    cursor.setPosition(dropped, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    tailStart -= dropped;
    return true;
}

void LogView::catchUp()
{
    // Hidden again: it goes on when shown.
    if (view->isHidden())
        return;
    QElapsedTimer turn;
    turn.start();

    QTextCursor cursor(view->document());
    cursor.setPosition(tailStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    while (log.size() - committed > pieceLength) {
        if (dropOldestLines()) {
            nextPiece->start();
            return;
        }
        int end = log.lastIndexOf(QLatin1Char('\n'), committed + pieceLength - 1);
        if (end < committed)
            end = log.indexOf(QLatin1Char('\n'), committed + pieceLength);
        if (end < 0)
            break;
        insertLines(end);
        if (turn.elapsed() >= turnMilliseconds) {
            nextPiece->start();
            return;
        }
    }
    if (dropOldestLines()) {
        nextPiece->start();
        return;
    }
    const int lastLineFeed = log.lastIndexOf(QLatin1Char('\n'));
    if (lastLineFeed >= committed)
        insertLines(lastLineFeed);
    const QString tail = log.mid(committed);
    if (!tail.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
        insertLogText(cursor, tail);
    }
    behind = false;
    emit caughtUp();
}
