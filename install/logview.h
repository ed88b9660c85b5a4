#pragma once

#include <QObject>
#include <QString>

class QTextEdit;
class QTimer;

// Shows the growing installation log in a text view. Re-setting the whole log
// as HTML costs about a second per megabyte, so the lines each tick adds are
// appended and only the unfinished last line is replaced; the view is rebuilt
// only when the log changed before what it shows. Markup within a piece of
// lines acts as markup; line feeds break lines.
//
// While the view is hidden (as it starts) nothing is laid out. Shown, it
// catches up a piece at a time, a few dozen milliseconds per turn of the event
// loop, so the window keeps answering however long the log is; each piece is
// a block of its own, which the toolkit lays out on its own. A log taller than
// the toolkit can lay out (some 700,000 lines) is shown from where it fits.
class LogView : public QObject
{
    Q_OBJECT

public:
    // The toolkit lays out no document taller than about 21 million pixels:
    // beyond that every change lays all of it out again, for seconds.
    static constexpr qreal toolkitHeight = 16e6;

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

signals:
    void caughtUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void catchUp();
    void insertLines(int end);
    bool dropOldestLines();

    QTextEdit *view;
    const QString &log;
    const qreal mostHeight;
    QTimer *nextPiece;
    bool behind = false;
    int committed = 0; // the log's characters shown up to the last line feed shown
    int tailStart = 0; // where the unfinished last line starts in the document
};
