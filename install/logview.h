#pragma once

#include "install/logmarkup.h"

#include <QObject>
#include <QString>
#include <QTextFormat>
#include <QVector>

class QTextEdit;
class QTimer;

// Shows the growing installation log in a text view, as the log page (the log
// as HTML, line feeds as "<br>") renders when set whole. Setting the whole
// page costs about a second per megabyte, so the view renders the page in
// pieces, each a block of its own that the toolkit lays out alone: a piece
// ends after a line feed, or inside a line that grows long, where the page
// can be cut (LogMarkup) and the next piece opens the elements still open
// again. What follows the last piece, the line still growing or markup not yet
// closed, is rendered anew each time the log grows. Markup that stays open
// longer than a few pieces (a table, a list, a paragraph never closed) is cut
// all the same, and the next piece opens only its formatting again.
//
// While the view is hidden (as it starts) nothing is laid out. Shown, it
// catches up a piece at a time, a few dozen milliseconds per turn of the event
// loop, so the window keeps answering however long the log is. A log taller
// than the toolkit can lay out (some 700,000 lines) is shown from where it fits.
class LogView : public QObject
{
    Q_OBJECT

public:
    // The toolkit lays out no document taller than about 21 million pixels:
    // beyond that every change lays all of it out again, for seconds.
    static constexpr qreal toolkitHeight = 16e6;
    // Set on a block whose line goes on in the next block.
    static constexpr int lineGoesOn = QTextFormat::UserProperty;

    // Shows `log` in `view`. Both belong to the caller and must outlive this
    // object: the wizard declares it after its stored log, so that it goes
    // first, and the view widget goes only with the wizard's children, after
    // its members. Once the view is taller than mostHeight it drops its oldest
    // lines (installer.log keeps them all).
    LogView(QTextEdit *view, const QString &log, qreal mostHeight = toolkitHeight, QObject *parent = nullptr);

    // The log changed; its text before `unchangedUpTo` is what it was at the
    // last call.
    void logChanged(int unchangedUpTo);

    // The view shows all of the log as it stands.
    bool isCaughtUp() const { return !behind; }

    // How long pieces grow (characters): a piece ends at the first line break
    // after `target`, within a line after `withinLine`, and anywhere after
    // `longest`. Tests make them short.
    void setPieceLengths(int target, int withinLine, int longest);

signals:
    void caughtUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Ending { LineFeed, WithinLine, Open };
    struct Piece
    {
        int start = 0; // in the log
        int documentStart = 0;
        LogMarkup markup; // as the page is read up to the piece's start
        bool exact = true; // the page could be cut exactly where the piece starts
    };

    void catchUp();
    void removeFrom(int position);
    void render(const Piece &piece, int end, Ending ending);
    void commit(const Piece &piece, int end, Ending ending);
    bool dropOldestLines();

    QTextEdit *view;
    const QString &log;
    const qreal mostHeight;
    QTimer *nextPiece;
    int pieceTarget;
    int pieceLength;
    int longestPiece;
    bool behind = false;
    QVector<Piece> pieces; // rendered for good
    Piece open; // where the text not yet in a piece starts
};
