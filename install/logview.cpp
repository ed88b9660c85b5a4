#include "logview.h"

#include "install/installationlog.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

// A block of 16 K characters is laid out in a few milliseconds; one block of
// the whole log would be laid out in one go, for seconds. Markup open longer
// than 64 K characters is cut all the same.
static const int defaultPieceTarget = 16 * 1024;
static const int defaultPieceLength = 16 * 1024;
static const int defaultLongestPiece = 64 * 1024;
// Pieces are added for this long before the event loop gets its turn.
static const int turnMilliseconds = 25;

LogView::LogView(QTextEdit *view, const QString &log, qreal mostHeight, QObject *parent)
    : QObject(parent)
    , view(view)
    , log(log)
    , mostHeight(mostHeight)
    , nextPiece(new QTimer(this))
    , pieceTarget(defaultPieceTarget)
    , pieceLength(defaultPieceLength)
    , longestPiece(defaultLongestPiece)
{
    view->document()->setUndoRedoEnabled(false);
    view->installEventFilter(this);
    nextPiece->setSingleShot(true);
    nextPiece->setInterval(0);
    connect(nextPiece, &QTimer::timeout, this, &LogView::catchUp);
}

void LogView::setPieceLengths(int target, int withinLine, int longest)
{
    pieceTarget = target;
    pieceLength = withinLine;
    longestPiece = longest;
}

namespace {

// A page read alone, with the view's resources: what the view's document
// refuses to load, it refuses too.
class PieceDocument : public QTextDocument
{
public:
    explicit PieceDocument(QTextDocument *view)
        : view(view)
    {
        setDefaultFont(view->defaultFont());
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override { return view->resource(type, name); }

private:
    QTextDocument *view;
};

} // namespace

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

void LogView::logChanged(int unchangedUpTo)
{
    if (unchangedUpTo < open.start) {
        // Rendered again from the piece the change falls in.
        int kept = int(pieces.size());
        while (kept > 0 && pieces.at(kept - 1).start > unchangedUpTo)
            --kept;
        open = kept > 0 ? pieces.at(kept - 1) : Piece();
        pieces.resize(std::max(0, kept - 1));
        removeFrom(open.documentStart);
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

// Removes what the document holds from `position` on, and what that did to
// the formats of the block it leaves last, as if it had never been there.
void LogView::removeFrom(int position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
}

// Adds the log's text from the piece's start to `end` at the end of the
// document, in the context that the page has there.
void LogView::render(const Piece &piece, int end, Ending ending)
{
    QString text = log.mid(piece.start, end - piece.start);
    // The line feed becomes the block break.
    if (ending == Ending::LineFeed)
        text.chop(1);
    const QString opening = piece.exact ? piece.markup.reopening() : piece.markup.bestReopening();
    QTextDocument *document = view->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // With the page's end after it, as the reader meets it there: an entity
    // cut off is no entity.
    const QString html = opening + logPageLines(text) + logPageTail();
    if (opening.isEmpty() && !hasMarkup(text)) {
        cursor.insertText(shownPlainText(text), QTextCharFormat());
    } else if (document->isEmpty()) {
        // Inserted, a rule first would leave the empty first block before it.
        cursor.endEditBlock();
        document->setHtml(QLatin1String("<html><body>") + html);
        cursor = QTextCursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
    } else {
        // Read as a page of its own, as the whole page is read, then added.
        PieceDocument piece(document);
        piece.setHtml(QLatin1String("<html><body>") + html);
        cursor.insertFragment(QTextDocumentFragment(&piece));
    }
    if (ending == Ending::WithinLine) {
        QTextBlockFormat goesOn;
        goesOn.setProperty(lineGoesOn, true);
        cursor.mergeBlockFormat(goesOn);
    }
    if (ending != Ending::Open)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
}

// Renders the piece up to `end` for good; the next piece starts there.
void LogView::commit(const Piece &piece, int end, Ending ending)
{
    render(piece, end, ending);
    pieces.append(piece);
    open.documentStart = view->document()->characterCount() - 1;
}

// Drops the oldest quarter of the pieces once the document is too tall: a turn
// of its own, since every block after them moves.
bool LogView::dropOldestLines()
{
    QTextDocument *document = view->document();
    if (pieces.size() < 2 || document->documentLayout()->documentSize().height() <= mostHeight)
        return false;
    const int first = std::max(1, int(pieces.size()) / 4);
    const int dropped = pieces.at(first).documentStart;
    QTextCursor cursor(document);
    cursor.setPosition(dropped, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    pieces.remove(0, first);
    for (Piece &piece : pieces)
        piece.documentStart -= dropped;
    open.documentStart -= dropped;
    return true;
}

void LogView::catchUp()
{
    // Hidden again: it goes on when shown.
    if (view->isHidden())
        return;
    QElapsedTimer turn;
    turn.start();

    removeFrom(open.documentStart);

    Piece piece = open;
    LogMarkup markup = piece.markup;
    // After the last line break where the page can be cut (once what follows
    // it showed something before starting a block), and after the last line
    // break that waits for that.
    Piece lineCut, waiting;
    lineCut.start = waiting.start = -1;
    int waitingShown = 0, waitingBlocks = 0;
    const auto startPiece = [&](const Piece &next) {
        open.start = next.start;
        open.markup = next.markup;
        open.exact = next.exact;
        piece = open;
        if (lineCut.start <= piece.start)
            lineCut.start = -1;
        if (waiting.start <= piece.start)
            waiting.start = -1;
    };
    // False when the turn is over.
    const auto cut = [&](int end, Ending ending, const Piece &next) {
        if (dropOldestLines()) {
            nextPiece->start();
            return false;
        }
        commit(piece, end, ending);
        startPiece(next);
        if (turn.elapsed() >= turnMilliseconds && end < log.size()) {
            nextPiece->start();
            return false;
        }
        return true;
    };
    for (int i = piece.start; i < log.size(); ++i) {
        const QChar c = log.at(i);
        const int length = i - piece.start;
        // A line break that can be cut is the better cut; within the line,
        // only when there is none.
        if (length >= pieceLength && lineCut.start > piece.start) {
            if (!cut(lineCut.start, Ending::LineFeed, lineCut))
                return;
        } else if ((length >= pieceLength && waiting.start <= piece.start && markup.canCutBefore(c))
                   || length >= longestPiece) {
            Piece next;
            next.markup = markup;
            next.start = i;
            next.exact = markup.canCutBefore(c);
            if (!cut(i, Ending::WithinLine, next))
                return;
        }
        markup.add(c);
        if (waiting.start > piece.start && markup.blockCount() != waitingBlocks) {
            waiting.start = -1;
        } else if (waiting.start > piece.start && markup.shownCount() != waitingShown) {
            lineCut = waiting;
            waiting.start = -1;
            if (lineCut.start - piece.start >= pieceTarget && !cut(lineCut.start, Ending::LineFeed, lineCut))
                return;
        }
        if (markup.atLineBreak()) {
            waiting.start = i + 1;
            waiting.markup = markup;
            waiting.exact = true;
            waitingShown = markup.shownCount();
            waitingBlocks = markup.blockCount();
        }
    }
    // The lines up to the last line break for good, the rest until it changes.
    if (lineCut.start > piece.start) {
        commit(piece, lineCut.start, Ending::LineFeed);
        startPiece(lineCut);
    }
    if (piece.start < log.size())
        render(piece, int(log.size()), Ending::Open);
    behind = false;
    emit caughtUp();
}
