#pragma once

#include "install/log/logmarkup.h"

#include <QObject>
#include <QString>
#include <QTextFormat>
#include <QVector>

class QElapsedTimer;
class QTextCursor;
class QTextEdit;
class QTimer;

// Shows the growing installation log in a text view, as the log page (the log
// as HTML, line feeds as "<br>") renders when set whole. Setting the whole
// page costs about a second per megabyte, so the view renders the page in
// pieces, each a block of its own that the toolkit lays out alone: a piece
// ends after a line feed, or inside a line that grows long, where the page can
// be cut (LogMarkup) and the next piece opens the elements still open again.
// What follows the last piece, the line still growing or markup not yet
// closed, is rendered anew each time the log grows: at most a piece's length,
// so a line without a line feed (a progress bar drawn with carriage returns)
// costs no more than a short one. Markup that stays open longer than a few
// pieces (a table, a list, a paragraph never closed) is cut all the same, and
// the next piece opens only its formatting again.
//
// The view keeps the log's last keptLength characters, from the start of a
// piece, and up to as many again before it drops the oldest (so that it moves
// its text no more often than text comes), and the document that shows them;
// installer.log keeps all of it. Text it has not laid out yet it keeps only
// within the last keptLength characters: a log that comes faster than the
// view lays it out is laid out no more than that.
// While the view is hidden (as it starts) it only cuts what it keeps into
// pieces. Shown, it goes to the log's end: it lays out the last pieces, those
// that fill the view, first, and the older ones afterwards, in log order just
// above them, a few milliseconds per turn of the event loop, so the window
// keeps answering and shows the log's end at once however long the log is.
// Each piece renders alone from the markup read up to its start, so the order
// changes nothing of what the view shows. While the view shows the document's
// end it stays there as text comes, and older text going in above moves
// nothing on screen, nor paints it again.
// The first line of the view can say where the log's copies are.
class LogView : public QObject
{
    Q_OBJECT

public:
    // The toolkit lays out no document taller than about 21 million pixels:
    // beyond that every change lays all of it out again, for seconds.
    static constexpr qreal toolkitHeight = 16e6;
    // About 25,000 lines of a log, laid out in about a fifth of a second.
    static constexpr int keptLength = 1024 * 1024;
    // Set on a block whose line goes on in the next block.
    static constexpr int lineGoesOn = QTextFormat::UserProperty;

    // Shows the log in `view`, keeping its end in `log`. Both belong to the
    // caller and must outlive this object: the wizard declares it after its
    // `installationLog`, so that it goes first, and the view widget goes only
    // with the wizard's children, after its members. Once the view is taller
    // than mostHeight it drops its oldest lines.
    LogView(QTextEdit *view, QString &log, qreal mostHeight = toolkitHeight, QObject *parent = nullptr);

    // The log gained `text`.
    void append(const QString &text);
    // The log's text from `position` (counted from the log's start) on is now
    // `text`. Before what the view keeps, the view starts again there, as at
    // the log's start.
    void replaceFrom(qint64 position, const QString &text);
    // Where in the log the view's text starts, and that text.
    qint64 start() const { return base; }
    const QString &text() const { return log; }

    // The line above the log that says where its copies are; empty for none.
    void setCopiesLine(const QString &line);

    // The view shows all of the log as it stands.
    bool isCaughtUp() const { return !behind; }

    // How long pieces grow (characters): a piece ends at the first line break
    // after `target`, within a line after `withinLine`, and anywhere after
    // `longest`. Tests make them short, and keep less.
    void setPieceLengths(int target, int withinLine, int longest);
    void setKeptLength(int length) { kept = length; }
    // How long a turn of the catch-up lays out pieces (ms); tests set 0, a
    // piece a turn.
    void setTurnLength(int milliseconds) { turnLength = milliseconds; }

signals:
    void caughtUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Ending { LineFeed, WithinLine, Open };
    struct Piece
    {
        int start = 0; // in `log`
        int documentStart = -1; // where it is rendered, or -1
        Ending ending = Ending::Open; // how it ends: at a line feed, or within a line
        LogMarkup markup; // as the page is read up to the piece's start
        bool exact = true; // the page could be cut exactly where the piece starts
    };

    void cutPieces();
    void cut(Ending ending, const Piece &next);
    void keepEnd();
    void keepUnshownEnd();
    int piecesBefore(int length) const;
    void dropPieces(int count);
    void startOver(int from);
    void reset(qint64 position);
    void catchUp();
    bool showEnd(const QElapsedTimer &turn);
    bool leaveGapForOlder();
    int endPiecesStart() const;
    int fillGap();
    void keepPlace(qreal addedAbove);
    void applyShift();
    int pieceEnd(int index) const;
    int documentStartOf(int index) const;
    void showNews();
    void removeFrom(int position);
    void render(QTextCursor &cursor, const Piece &piece, int end, Ending ending, bool breakAfter = true);
    int logStart() const;

    QTextEdit *view;
    QString &log;
    const qreal mostHeight;
    QTimer *nextPiece;
    int pieceTarget;
    int pieceLength;
    int longestPiece;
    int kept = keptLength;
    int turnLength;
    qint64 base = 0; // where log[0] is in the whole log
    QString copiesLine;
    bool behind = false;

    QVector<Piece> pieces; // cut, each up to the next one's start or open's
    int rendered = 0; // pieces rendered, from the first, but for those of the gap below
    Piece open; // where the text not yet in a piece starts
    int openDocumentStart = -1; // where that text is rendered, or -1
    int openShownLength = -1; // how long it was then
    // Pieces older than those that showed the log's end first, not rendered
    // yet, and the empty block above the end's pieces where they go.
    int gapStart = 0, gapEnd = 0;
    int gapDocumentStart = -1;
    double gapCost = 200; // nanoseconds a character of them takes to go in
    bool atEnd = true; // the view shows the document's end
    bool newEnd = false; // this turn laid out the end's pieces first
    qreal pendingShift = 0; // text that went in above, in pixels, not yet scrolled past
    // The cutting goes on from here.
    int scanned = 0;
    LogMarkup scanMarkup;
    int openLines = 0; // line feeds in the open piece
    Piece lineCut, waiting; // after line breaks: one that can be cut, one that waits to know
    int waitingShown = 0, waitingBlocks = 0;
};
