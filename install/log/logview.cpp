#include "logview.h"

#include "common/outsidetext.h"
#include "install/log/installationlog.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

// A block of 16 K characters is laid out in a few milliseconds; one block of
// the whole log would be laid out in one go, for seconds. A block of many
// short lines costs more than its length says, and a word without a blank
// more still, since wrapping it measures the rest of the word again for every
// line it wraps to: a piece ends after 128 lines, and within a line after 1 K
// characters. Markup open longer than 64 K characters is cut all the same.
static const int defaultPieceTarget = 16 * 1024;
static const int defaultPieceLength = 1024;
static const int defaultLongestPiece = 64 * 1024;
static const int mostPieceLines = 128;
// Pieces are added for this long before the event loop gets its turn: a ping
// of the window that comes meanwhile also waits for the monitor's turn of
// reading, which the same pass of timers may run.
static const int turnMilliseconds = 8;
// The toolkit's layout of a change of many blocks that carries the document
// past 2^23 pixels never ends (Qt 5.15 and 6.4); a piece at a time crosses it.
static const qreal largeChangesFrom = 8388608;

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

LogView::LogView(QTextEdit *view, QString &log, qreal mostHeight, QObject *parent)
    : QObject(parent)
    , view(view)
    , log(log)
    , mostHeight(mostHeight)
    , nextPiece(new QTimer(this))
    , pieceTarget(defaultPieceTarget)
    , pieceLength(defaultPieceLength)
    , longestPiece(defaultLongestPiece)
    , turnLength(turnMilliseconds)
{
    view->document()->setUndoRedoEnabled(false);
    QScrollBar *bar = view->verticalScrollBar();
    connect(bar, &QAbstractSlider::valueChanged, this, [this, bar](int value) { atEnd = value >= bar->maximum(); });
    // The range grows as text goes in: at the end the view stays there, and
    // above what it shows the text moves nothing on screen.
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int most) {
        if (atEnd)
            bar->setValue(most);
        else
            applyShift();
    });
    view->installEventFilter(this);
    nextPiece->setSingleShot(true);
    nextPiece->setInterval(0);
    connect(nextPiece, &QTimer::timeout, this, &LogView::catchUp);
    reset(0);
}

void LogView::setPieceLengths(int target, int withinLine, int longest)
{
    pieceTarget = target;
    pieceLength = withinLine;
    longestPiece = longest;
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

int LogView::logStart() const
{
    return copiesLine.isEmpty() ? 0 : int(copiesLine.size()) + 1;
}

void LogView::setCopiesLine(const QString &line)
{
    if (line == copiesLine)
        return;
    const int before = logStart();
    QTextCursor cursor(view->document());
    if (!copiesLine.isEmpty()) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        if (line.isEmpty())
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (!line.isEmpty()) {
        // The log's first block keeps its format below the line.
        const QTextBlockFormat logFormat = view->document()->firstBlock().blockFormat();
        QTextCharFormat note;
        note.setFontItalic(true);
        cursor.insertText(line, note);
        if (copiesLine.isEmpty()) {
            cursor.insertBlock(logFormat, QTextCharFormat());
            QTextCursor(view->document()).setBlockFormat(QTextBlockFormat());
        }
    }
    copiesLine = line;
    const int moved = logStart() - before;
    for (Piece &piece : pieces) {
        if (piece.documentStart >= 0)
            piece.documentStart += moved;
    }
    if (openDocumentStart >= 0)
        openDocumentStart += moved;
    if (gapDocumentStart >= 0)
        gapDocumentStart += moved;
}

bool LogView::eventFilter(QObject *watched, QEvent *event)
{
    // ShowToParent also comes when the window itself is not shown yet.
    const bool shown = event->type() == QEvent::Show || event->type() == QEvent::ShowToParent;
    if (watched == view && shown) {
        // Shown, the view goes to the log's end.
        atEnd = true;
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        if (behind && !nextPiece->isActive())
            catchUp();
    }
    return QObject::eventFilter(watched, event);
}

// Forgets the cutting from `log`'s index `from` on: the pieces that start
// after it, the one it falls in, and what shows them.
void LogView::startOver(int from)
{
    if (from < open.start) {
        int keep = int(pieces.size());
        while (keep > 1 && pieces.at(keep - 1).start > from)
            --keep;
        open = pieces.at(keep - 1);
        pieces.resize(keep - 1);
        rendered = std::min(rendered, int(pieces.size()));
    }
    int removeAt = open.documentStart >= 0 ? open.documentStart : openDocumentStart;
    if (gapStart < gapEnd && pieces.size() < gapEnd) {
        // Changed before the end's pieces: they go, and the older pieces
        // left render in order.
        if (open.documentStart < 0)
            removeAt = gapDocumentStart;
        rendered = std::min(rendered, gapStart);
        gapStart = gapEnd = 0;
        gapDocumentStart = -1;
    }
    if (removeAt >= 0)
        removeFrom(removeAt);
    open.documentStart = -1;
    openDocumentStart = -1;
    scanned = open.start;
    scanMarkup = open.markup;
    openLines = 0;
    lineCut.start = waiting.start = -1;
}

// Shows nothing, and takes the next text for the log's text from `position`.
void LogView::reset(qint64 position)
{
    removeFrom(logStart());
    log.clear();
    base = position;
    pieces.clear();
    rendered = 0;
    open = Piece();
    openDocumentStart = -1;
    gapStart = gapEnd = 0;
    gapDocumentStart = -1;
    scanned = 0;
    scanMarkup = LogMarkup();
    openLines = 0;
    lineCut.start = waiting.start = -1;
}

void LogView::append(const QString &text)
{
    if (text.isEmpty())
        return;
    log += text;
    cutPieces();
    keepEnd();
    showNews();
}

void LogView::replaceFrom(qint64 position, const QString &text)
{
    if (position < base) {
        reset(position);
    } else {
        const int from = int(std::min<qint64>(position - base, log.size()));
        log.truncate(from);
        startOver(from);
    }
    log += text;
    cutPieces();
    keepEnd();
    showNews();
}

// A view that showed all renders what came at once; one still catching up
// goes on in its own turns.
void LogView::showNews()
{
    const bool wasBehind = behind;
    behind = true;
    if (view->isHidden())
        return;
    if (!wasBehind)
        catchUp();
    else if (!nextPiece->isActive())
        nextPiece->start();
}

// Ends the open piece where `next` starts.
void LogView::cut(Ending ending, const Piece &next)
{
    Piece done = open;
    done.ending = ending;
    done.documentStart = -1;
    pieces.append(done);
    open.start = next.start;
    open.markup = next.markup;
    open.exact = next.exact;
    open.documentStart = -1;
    openLines = 0;
    if (lineCut.start <= open.start)
        lineCut.start = -1;
    if (waiting.start <= open.start)
        waiting.start = -1;
}

// Cuts the text read since the last call into pieces.
void LogView::cutPieces()
{
    for (int i = scanned; i < log.size(); ++i) {
        const QChar c = log.at(i);
        const int length = i - open.start;
        const int lineLength = i - std::max({ open.start, lineCut.start, waiting.start });
        // A line that grows long starts a piece at the line break before it,
        // the better cut; within the line only when the piece has none.
        if (lineLength >= pieceLength && lineCut.start > open.start) {
            cut(Ending::LineFeed, lineCut);
        } else if ((length >= pieceLength && lineCut.start <= open.start && waiting.start <= open.start
                    && scanMarkup.canCutBefore(c))
                   || length >= longestPiece) {
            Piece next;
            next.markup = scanMarkup;
            next.start = i;
            next.exact = scanMarkup.canCutBefore(c);
            cut(Ending::WithinLine, next);
        }
        scanMarkup.add(c);
        if (waiting.start > open.start && scanMarkup.blockCount() != waitingBlocks) {
            waiting.start = -1;
        } else if (waiting.start > open.start && scanMarkup.shownCount() != waitingShown) {
            lineCut = waiting;
            waiting.start = -1;
            if (lineCut.start - open.start >= pieceTarget || openLines >= mostPieceLines)
                cut(Ending::LineFeed, lineCut);
        }
        if (c == QLatin1Char('\n'))
            ++openLines;
        if (scanMarkup.atLineBreak()) {
            waiting.start = i + 1;
            waiting.markup = scanMarkup;
            waiting.exact = true;
            waitingShown = scanMarkup.shownCount();
            waitingBlocks = scanMarkup.blockCount();
        }
    }
    scanned = int(log.size());
    // The lines up to the last line break that can be cut, for good.
    if (lineCut.start > open.start)
        cut(Ending::LineFeed, lineCut);
}

// Keeps the last `kept` characters or so, from a piece's start: drops pieces
// once as much again has come, so that the text is moved no more often than
// it comes.
void LogView::keepEnd()
{
    if (log.size() > 2 * kept)
        dropPieces(piecesBefore(kept));
}

// Text that came faster than the view lays it out: what is not laid out yet
// and lies before the last `kept` characters would go before anyone sees it,
// so it goes now, with what shows the pieces before it.
void LogView::keepUnshownEnd()
{
    const int unshown = gapStart < gapEnd ? gapStart : rendered;
    if (unshown < pieces.size() && log.size() - pieces.at(unshown).start > kept)
        dropPieces(piecesBefore(kept));
}

// How many of the first pieces lie wholly before the last `length` characters.
int LogView::piecesBefore(int length) const
{
    int count = 0;
    while (count < pieces.size()) {
        const int next = count + 1 < pieces.size() ? pieces.at(count + 1).start : open.start;
        if (log.size() - next < length)
            break;
        ++count;
    }
    return count;
}

// Drops the first `count` pieces, their text and what shows them.
void LogView::dropPieces(int count)
{
    if (count <= 0)
        return;
    // Without a line above the log, the block left for the older pieces would
    // become the document's first, where the first piece renders as the whole
    // page is set: everything shown goes instead.
    const bool gapToStart = gapStart < gapEnd && logStart() == 0 && count > gapStart && count < gapEnd;
    if (count < rendered && !gapToStart) {
        const int documentEnd = documentStartOf(count);
        QTextCursor cursor(view->document());
        cursor.setPosition(logStart());
        cursor.setPosition(documentEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const int moved = documentEnd - logStart();
        for (Piece &piece : pieces) {
            if (piece.documentStart >= 0)
                piece.documentStart -= moved;
        }
        if (openDocumentStart >= 0)
            openDocumentStart -= moved;
        rendered -= count;
        gapStart = std::max(0, gapStart - count);
        gapEnd = std::max(0, gapEnd - count);
        if (gapStart < gapEnd) {
            gapDocumentStart -= moved;
        } else {
            gapStart = gapEnd = 0;
            gapDocumentStart = -1;
        }
    } else if (rendered > 0 || openDocumentStart >= 0) {
        // Everything shown goes.
        removeFrom(logStart());
        for (Piece &piece : pieces)
            piece.documentStart = -1;
        rendered = 0;
        openDocumentStart = -1;
        gapStart = gapEnd = 0;
        gapDocumentStart = -1;
        behind = true;
    }
    const int textEnd = count < pieces.size() ? pieces.at(count).start : open.start;
    pieces.remove(0, std::min(count, int(pieces.size())));
    log.remove(0, textEnd);
    base += textEnd;
    for (Piece &piece : pieces)
        piece.start -= textEnd;
    open.start -= textEnd;
    scanned -= textEnd;
    if (lineCut.start >= 0)
        lineCut.start -= textEnd;
    if (waiting.start >= 0)
        waiting.start -= textEnd;
}

// Removes what the document holds from `position` on, and what that did to
// the formats of the block it leaves last, as if it had never been there.
void LogView::removeFrom(int position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(std::min(position, view->document()->characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
}

// Adds the log's text from the piece's start to `end` at the cursor, in the
// context that the page has there: in an empty block that the piece fills,
// ending with a block break after it unless `breakAfter` is false.
void LogView::render(QTextCursor &cursor, const Piece &piece, int end, Ending ending, bool breakAfter)
{
    QString text = log.mid(piece.start, end - piece.start);
    // The line feed becomes the block break.
    if (ending == Ending::LineFeed)
        text.chop(1);
    const QString opening = piece.exact ? piece.markup.reopening() : piece.markup.bestReopening();
    QTextDocument *document = view->document();
    // One change, laid out once.
    cursor.beginEditBlock();
    const bool plain = opening.isEmpty() && !hasMarkup(text);
    // With the page's end after it, as the reader meets it there: an entity
    // cut off is no entity.
    const QString html = plain ? QString() : opening + logPageLines(text) + logPageTail();
    if (plain) {
        cursor.insertText(shownPlainText(text), QTextCharFormat());
    } else if (piece.markup.hasOverflowed() || !outsideMarkupFits(html)) {
        // Markup the toolkit cannot lay out safely (tables in tables, elements
        // nested deep) shows as the text it is, tags and all.
        cursor.insertText(shownPlainText(text), QTextCharFormat());
    } else if (document->isEmpty()) {
        // Inserted, a rule first would leave the empty first block before it.
        cursor.endEditBlock();
        document->setHtml(logPageHead() + html);
        cursor = QTextCursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
    } else {
        // Read as a page of its own, as the whole page is read, then added.
        PieceDocument page(document);
        page.setHtml(logPageHead() + html);
        cursor.insertFragment(QTextDocumentFragment(&page));
    }
    if (ending == Ending::WithinLine) {
        QTextBlockFormat goesOn;
        goesOn.setProperty(lineGoesOn, true);
        cursor.mergeBlockFormat(goesOn);
    }
    if (ending != Ending::Open && breakAfter)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
}

// Where the piece's text ends in `log`.
int LogView::pieceEnd(int index) const
{
    return index + 1 < pieces.size() ? pieces.at(index + 1).start : open.start;
}

// Where the piece is rendered, or is to be rendered if it waits above the
// end's pieces.
int LogView::documentStartOf(int index) const
{
    return index >= gapStart && index < gapEnd ? gapDocumentStart : pieces.at(index).documentStart;
}

// The first of the pieces at the log's end that fill the view.
int LogView::endPiecesStart() const
{
    // Before the view is first laid out its size is not known yet: as much
    // as the screen shows.
    const QFontMetricsF metrics(view->document()->defaultFont());
    const qreal height = std::max<qreal>(view->viewport()->height(), view->screen()->availableGeometry().height());
    const int rows = int(height / metrics.lineSpacing()) + 1;
    // A line wider than the view wraps: at most a row per 80 characters.
    const auto rowsOf = [this](int from, int to) {
        return int(std::count(log.cbegin() + from, log.cbegin() + to, QLatin1Char('\n'))) + (to - from) / 80;
    };
    int shownRows = rowsOf(open.start, int(log.size()));
    int first = int(pieces.size());
    while (first > rendered && shownRows < rows) {
        --first;
        shownRows += rowsOf(pieces.at(first).start, pieceEnd(first));
    }
    return first;
}

// Leaves the pieces from the first not rendered to those that fill the view
// at the log's end for later, in an empty block above the end's pieces. True
// when it did.
bool LogView::leaveGapForOlder()
{
    if (gapStart < gapEnd)
        return false;
    QTextDocument *document = view->document();
    // Only a piece at the document's start renders as the whole page is set.
    if (document->isEmpty() && rendered < pieces.size()) {
        Piece &piece = pieces[rendered];
        piece.documentStart = 0;
        QTextCursor cursor(document);
        render(cursor, piece, pieceEnd(rendered), piece.ending);
        ++rendered;
    }
    const int first = endPiecesStart();
    if (first <= rendered)
        return false;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    gapDocumentStart = cursor.position();
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    gapStart = rendered;
    gapEnd = first;
    rendered = first;
    return true;
}

// Renders the oldest piece left above the end's pieces, where it goes in the
// log: in log order each moves no more than the end's pieces below it.
int LogView::fillGap()
{
    QTextDocument *document = view->document();
    const int before = document->characterCount();
    Piece &piece = pieces[gapStart];
    piece.documentStart = gapDocumentStart;
    QTextCursor cursor(document);
    cursor.setPosition(gapDocumentStart);
    // The last one ends at the break above the end's pieces.
    const bool last = gapStart + 1 == gapEnd;
    render(cursor, piece, pieceEnd(gapStart), piece.ending, !last);
    const int added = document->characterCount() - before;
    for (int i = gapEnd; i < pieces.size(); ++i) {
        if (pieces.at(i).documentStart >= 0)
            pieces[i].documentStart += added;
    }
    if (openDocumentStart >= 0)
        openDocumentStart += added;
    if (last) {
        gapStart = gapEnd = 0;
        gapDocumentStart = -1;
    } else {
        ++gapStart;
        gapDocumentStart += added;
    }
    return added;
}

// Text that went in above what the view shows moved it down by `addedAbove`
// pixels: the view moves as much, so that nothing moves on screen.
void LogView::keepPlace(qreal addedAbove)
{
    pendingShift += addedAbove;
    applyShift();
}

void LogView::applyShift()
{
    QScrollBar *bar = view->verticalScrollBar();
    if (atEnd) {
        pendingShift = 0;
        return;
    }
    const int shift = qRound(pendingShift);
    // The range follows the document's size, at times a turn later.
    if (shift > 0 && bar->value() + shift <= bar->maximum()) {
        pendingShift = 0;
        bar->setValue(bar->value() + shift);
    }
}

// Renders what came since, at the document's end: when the view shows the
// end, the pieces that fill it first. False when the turn ran out before.
bool LogView::showEnd(const QElapsedTimer &turn)
{
    if (rendered == pieces.size() && openDocumentStart >= 0 && log.size() - open.start == openShownLength)
        return true;
    QTextDocument *document = view->document();
    if (openDocumentStart >= 0) {
        removeFrom(openDocumentStart);
        openDocumentStart = -1;
    }
    keepUnshownEnd();
    // Pieces came while older ones wait above the end's: the end's pieces
    // wait with them and the new end goes in first, so that what the older
    // pieces move as they go in stays about a view's worth.
    if (atEnd && gapStart < gapEnd && rendered < pieces.size()) {
        removeFrom(gapDocumentStart);
        for (int i = gapEnd; i < rendered; ++i)
            pieces[i].documentStart = -1;
        rendered = gapStart;
        gapStart = gapEnd = 0;
        gapDocumentStart = -1;
    }
    // The pieces that fill the view at the end go in one turn.
    const bool endFirst = atEnd && leaveGapForOlder();
    newEnd = newEnd || endFirst;
    while (rendered < pieces.size()) {
        // A document too tall for the toolkit drops its oldest quarter: a
        // turn of its own, since every block after them moves.
        if (rendered >= 2 && document->documentLayout()->documentSize().height() > mostHeight) {
            dropPieces(std::max(1, rendered / 4));
            return false;
        }
        Piece &piece = pieces[rendered];
        piece.documentStart = document->characterCount() - 1;
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        render(cursor, piece, pieceEnd(rendered), piece.ending);
        ++rendered;
        if (!endFirst && turn.elapsed() >= turnLength)
            return false;
    }
    openDocumentStart = document->characterCount() - 1;
    if (open.start < log.size()) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        render(cursor, open, int(log.size()), Ending::Open);
    }
    openShownLength = int(log.size()) - open.start;
    return true;
}

void LogView::catchUp()
{
    // Hidden again: it goes on when shown.
    if (view->isHidden())
        return;
    QElapsedTimer turn;
    turn.start();
    const int before = view->document()->characterCount();
    newEnd = false;
    if (!showEnd(turn)) {
        nextPiece->start();
        return;
    }
    // The end is painted before older text goes in; what its pieces took
    // tells what the older ones of the same log will.
    if (gapStart < gapEnd && newEnd) {
        const int shown = view->document()->characterCount() - before;
        if (shown > 0)
            gapCost = double(turn.nsecsElapsed()) / shown;
        nextPiece->start();
        return;
    }
    // A turn spent on what came leaves the older text to the next.
    if (gapStart < gapEnd && turnLength > 0 && turn.elapsed() >= turnLength) {
        nextPiece->start();
        return;
    }
    if (gapStart < gapEnd) {
        QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
        const qreal height = atEnd ? 0 : layout->documentSize().height();
        // Older text that goes in above the lines on screen changes none of
        // them: the view moves with it unpainted, or every turn would paint
        // the same lines again (about a millisecond each, a third of the
        // catch-up's excess over laying the text out).
        QWidget *viewport = view->viewport();
        const QRectF gap = layout->blockBoundingRect(view->document()->findBlock(gapDocumentStart));
        const bool unseen = viewport->updatesEnabled() && gap.bottom() <= view->verticalScrollBar()->value();
        if (unseen)
            viewport->setAttribute(Qt::WA_UpdatesDisabled);
        // Few, large inserts: the older pieces of a turn go in as one change,
        // laid out at its end, as many as the rest of the turn lays out;
        // below the height where that can hang the toolkit, a change a piece.
        const qint64 began = turn.nsecsElapsed();
        const qint64 budget = std::max<qint64>(0, turnLength * qint64(1000000) - began);
        const bool oneChange = layout->documentSize().height() >= largeChangesFrom;
        QTextCursor change(view->document());
        if (oneChange)
            change.beginEditBlock();
        int added = 0;
        do
            added += fillGap();
        while (gapStart < gapEnd && added < budget / gapCost);
        if (oneChange)
            change.endEditBlock();
        const qint64 took = turn.nsecsElapsed() - began;
        if (added > 0 && took > 0)
            gapCost = (gapCost + double(took) / added) / 2;
        // The scroll bar follows the document's size now, not a turn later,
        // so that the view has moved before it paints again.
        if (unseen)
            emit layout->documentSizeChanged(layout->documentSize());
        if (!atEnd)
            keepPlace(layout->documentSize().height() - height);
        // Enabled again without the repaint setUpdatesEnabled() asks for.
        if (unseen)
            viewport->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (gapStart < gapEnd) {
            nextPiece->start();
            return;
        }
    }
    behind = false;
    emit caughtUp();
}
