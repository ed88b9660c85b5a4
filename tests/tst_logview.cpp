#include "install/log/installationlog.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "support/logpages.h"
#include "support/rawlog.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {

// How far a tick's log is unchanged from the one before.
int sharedStart(const QString &before, const QString &after)
{
    int i = 0;
    while (i < before.size() && i < after.size() && before.at(i) == after.at(i))
        ++i;
    return i;
}

// Counts the paints of a widget: a test waits for the first.
class Paints : public QObject
{
public:
    explicit Paints(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The log view: the page rendered in pieces as it renders whole, its catch-up,
// and the end of the log it keeps.
class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void viewShowsWhatTheWholePageShows_data();
    void viewShowsWhatTheWholePageShows();
    void hiddenViewCatchesUpWhenShown();
    void catchUpLeavesTheEventLoopTurns();
    void viewShowsTheEndFirst_data();
    void viewShowsTheEndFirst();
    void tallLogShowsItsEnd();
    void olderTextCrossesTheToolkitsLine();
    void viewKeepsTheLogsEnd();
    void viewKeepsItsWindow();
    void viewLaysOutNoMoreThanItsWindow();
    void hostileShapes_data();
    void hostileShapes();
};

void TestLogView::viewShowsWhatTheWholePageShows_data()
{
    QTest::addColumn<QStringList>("ticks");
    QTest::addRow("whole lines") << QStringList { QStringLiteral("a\n"), QStringLiteral("a\nb\nc\n") };
    QTest::addRow("a line completed later") << QStringList { QStringLiteral("unpack"), QStringLiteral("unpacking 10%"),
                                                             QStringLiteral("unpacking 10%\nok") };
    QTest::addRow("markup split over ticks")
        << QStringList { QStringLiteral("<b>Err"), QStringLiteral("<b>Error</b> in\n"),
                         QStringLiteral("<b>Error</b> in\nplain\n") };
    QTest::addRow("blanks collapse, plain and marked up")
        << QStringList { QStringLiteral("  a  b \t\r\n \t \n"),
                         QStringLiteral("  a  b \t\r\n \t \n c\u00a0\u00a0d \u3000e <i> x  y </i> \n  z") };
    QTest::addRow("empty lines") << QStringList { QStringLiteral("\n\n"), QStringLiteral("\n\nx\n\n") };
    QTest::addRow("marker removed at the end")
        << QStringList { QStringLiteral("done\n*** FINI"), QStringLiteral("done\n") };
    QTest::addRow("log replaced by another")
        << QStringList { QStringLiteral("first run\n"), QStringLiteral("second\nrun\n") };

    // Longer than one piece of the catch-up: pieces end at line feeds.
    QString mixed;
    for (int i = 0; mixed.size() < 100 * 1024; ++i)
        mixed += i % 7 ? QStringLiteral("  unpacking   file %1 \n").arg(i)
                       : QStringLiteral("<b>step</b> %1 &amp; <i>more</i>\n").arg(i);
    QTest::addRow("long log, caught up in pieces") << QStringList { mixed, mixed + QStringLiteral("tail") };
    const QString longLine = QString(40 * 1024, QLatin1Char('y'));
    QTest::addRow("a line longer than a piece")
        << QStringList { longLine, longLine + QStringLiteral("\n") + plainLines(40 * 1024) + longLine };
}

void TestLogView::viewShowsWhatTheWholePageShows()
{
    QFETCH(QStringList, ticks);
    QTextEdit edit;
    edit.show();
    QString log;
    LogView view(&edit, log);
    for (const QString &next : ticks) {
        const int unchanged = sharedStart(log, next);
        view.replaceFrom(unchanged, next.mid(unchanged));
    }
    QVERIFY(catchUp(view));
    QCOMPARE(shownText(*edit.document()), wholePageText(log));
}

// A hidden view lays nothing out; shown, it catches up with the latest log.
void TestLogView::hiddenViewCatchesUpWhenShown()
{
    QTextEdit edit;
    edit.hide();
    QString log;
    LogView view(&edit, log);
    view.append(QStringLiteral("first\n"));
    view.append(QStringLiteral("second <b>bold</b>\nthird"));
    QCOMPARE(edit.document()->characterCount(), 1); // empty
    edit.show();
    QCOMPARE(shownText(*edit.document()), wholePageText(log));
    view.append(QStringLiteral(" line\n"));
    QCOMPARE(shownText(*edit.document()), wholePageText(QStringLiteral("first\nsecond <b>bold</b>\nthird line\n")));
}

// Shown on a long log, the view catches up a piece per turn of the event loop,
// lays nothing out while hidden again, takes the ticks that come meanwhile, and
// ends with the end of the log it keeps.
void TestLogView::catchUpLeavesTheEventLoopTurns()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.hide();
    QString kept;
    LogView view(&edit, kept);
    QString log = plainLines(2 * 1024 * 1024);
    view.append(log);
    QSignalSpy caughtUp(&view, &LogView::caughtUp);
    int turns = 0;
    QTimer turnCounter;
    connect(&turnCounter, &QTimer::timeout, &edit, [&] { ++turns; });
    turnCounter.start(0);

    edit.show();
    QVERIFY(!view.isCaughtUp());
    QTRY_VERIFY(turns >= 2);
    QVERIFY(!view.isCaughtUp());

    const QString more = QStringLiteral("more <b>lines</b>\nand a tail");
    log += more;
    view.append(more);
    edit.hide();
    const int blocks = edit.document()->blockCount();
    QTRY_VERIFY(turns >= 6);
    QCOMPARE(edit.document()->blockCount(), blocks);

    edit.show();
    QVERIFY(catchUp(view));
    QCOMPARE(caughtUp.count(), 1);
    // Twice the window: it shows the log's last window.
    QVERIFY(kept.size() >= LogView::keptLength);
    QVERIFY(log.endsWith(kept));
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));
}

void TestLogView::viewShowsTheEndFirst_data()
{
    QTest::addColumn<QString>("older"); // the log before its end, open markup spanning the boundary
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("scrolledUp"); // the user scrolls up before the older text goes in

    const QString lines = plainLines(48 * 1024);
    const QString lastLines = plainLines(2 * 1024);
    QTest::addRow("bold and a link across the boundary")
        << QStringLiteral("<b>bold from the first line\n") + lines + QStringLiteral("<a href=\"x\">a link ")
        << QStringLiteral("still</a> bold</b> at the end\n") + lastLines + QStringLiteral("<i>the last line") << false;
    QTest::addRow("colour across the boundary, the user reading above")
        << QStringLiteral("<font color=\"red\">red from the first line\n") + lines
        << QStringLiteral("still red</font> at the end\n") + lastLines + QStringLiteral("the last line\n") << true;
}

// Shown on a long log, the view lays out the log's end in its first turn and
// shows it; the older pieces go in above it afterwards, moving nothing on
// screen, and then it shows what the whole page shows.
void TestLogView::viewShowsTheEndFirst()
{
    QFETCH(QString, older);
    QFETCH(QString, end);
    QFETCH(bool, scrolledUp);
    QTextEdit edit;
    // Read-only as on the page: an editable view blinks its cursor, which
    // would make two grabs of the same text differ.
    edit.setReadOnly(true);
    edit.resize(400, 300);
    edit.hide();
    QString kept;
    LogView view(&edit, kept);
    view.setPieceLengths(256, 512, 4096);
    // A piece a turn, but for the end's pieces.
    view.setTurnLength(0);
    view.setCopiesLine(QStringLiteral("copies"));
    const QString log = older + end;
    view.append(log);

    Paints paints(edit.viewport());
    edit.show();
    QVERIFY(!view.isCaughtUp());
    QTextDocument *document = edit.document();
    QVERIFY(document->lastBlock().layout()->lineCount() > 0);
    QTextCursor logEnd(document);
    logEnd.movePosition(QTextCursor::End);
    QVERIFY(edit.viewport()->rect().intersects(edit.cursorRect(logEnd)));
    QVERIFY(edit.toPlainText().contains(QStringLiteral("the last line")));
    QVERIFY(!edit.toPlainText().contains(QStringLiteral("from the first line")));
    QVERIFY(document->characterCount() < log.size() / 4);

    QScrollBar *bar = edit.verticalScrollBar();
    int fromEnd = 0; // where the block at the view's top is, from the document's end
    // The view's end as first painted. How often the view paints during a
    // catch-up depends on the machine's speed: the benchmark counts it.
    QImage endShown;
    if (!scrolledUp) {
        QTRY_VERIFY(paints.count > 0);
        endShown = edit.viewport()->grab().toImage();
    }
    if (scrolledUp) {
        QVERIFY(bar->maximum() > 100);
        bar->setValue(bar->maximum() - 100);
        fromEnd = document->characterCount() - edit.cursorForPosition(QPoint(1, 1)).block().position();
    }
    QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 60000);
    QCOMPARE(kept, log);
    QCOMPARE(shownText(*document).section(QLatin1Char('\n'), 1), wholePageText(log));
    if (scrolledUp) {
        QCOMPARE(document->characterCount() - edit.cursorForPosition(QPoint(1, 1)).block().position(), fromEnd);
        QVERIFY(bar->value() < bar->maximum());
    } else {
        QCOMPARE(bar->value(), bar->maximum());
        // The older text went in above the lines on screen: they are what
        // the view shows now.
        QCOMPARE(edit.viewport()->grab().toImage(), endShown);
    }
}

// A log taller than the toolkit can lay out is shown from where it fits: the
// view drops its oldest lines and ends with the log's last ones. Here "too
// tall" is 20,000 pixels, about a thousand lines.
void TestLogView::tallLogShowsItsEnd()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.show();
    QString kept;
    const qreal mostHeight = 20000;
    LogView view(&edit, kept, mostHeight);
    QString log = plainLines(200 * 1024);
    view.append(log);
    QVERIFY(catchUp(view));
    const QString more = plainLines(20 * 1024);
    log += more;
    view.append(more);
    QVERIFY(catchUp(view));

    // Dropped before each piece is added, so never more than a piece over.
    QVERIFY(edit.document()->size().height() < 2 * mostHeight);
    const QString shown = edit.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    QVERIFY(shown.size() < log.size() / 2);
    QVERIFY(log.endsWith(shown));
    QCOMPARE(log.at(log.size() - shown.size() - 1), QLatin1Char('\n'));
    // What it dropped, it no longer holds.
    QCOMPARE(kept, shown);
    QCOMPARE(view.start(), log.size() - shown.size());
}

// The toolkit's layout of one change of many blocks that carries the
// document past 2^23 pixels never ends. With a turn as long as it likes, all
// the older text of a log taller than that would go in as one such change:
// the view crosses that height a piece at a time.
void TestLogView::olderTextCrossesTheToolkitsLine()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    view.setKeptLength(2 * 1024 * 1024);
    view.setTurnLength(3600 * 1000);
    const QString log = QStringLiteral("x\n").repeated(600 * 1000);
    view.append(log);
    QVERIFY(catchUp(view));
    QVERIFY(edit.document()->size().height() > 8388608);
    QCOMPARE(kept, log);
    QCOMPARE(edit.toPlainText().count(QLatin1Char('x')), 600 * 1000);
}

// The view keeps the log's end, from a line's start, and shows that as the
// whole page shows it.
void TestLogView::viewKeepsTheLogsEnd()
{
    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    view.setPieceLengths(64, 128, 1024);
    view.setKeptLength(4096);
    QString log;
    for (int i = 0; i < 400; ++i) {
        const QString line = QStringLiteral("<b>step</b> %1 of the run\n").arg(i);
        log += line;
        view.append(line);
        QVERIFY(kept.size() <= 2 * 4096 + 1024);
    }
    QVERIFY(catchUp(view));
    QVERIFY(log.endsWith(kept));
    QCOMPARE(view.start(), log.size() - kept.size());
    QCOMPARE(log.at(int(view.start()) - 1), QLatin1Char('\n'));
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));

    // A change before what it keeps: it starts again from there.
    view.replaceFrom(10, QStringLiteral("again\n"));
    QCOMPARE(kept, QStringLiteral("again\n"));
    QCOMPARE(view.start(), 10);
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));
}

// Made with its own window, the view keeps the log's last 1 Mi characters from
// a piece's start, and up to as many again before it drops the oldest.
void TestLogView::viewKeepsItsWindow()
{
    const int window = 1024 * 1024;
    const int tick = 64 * 1024;
    QTextEdit edit;
    edit.hide();
    QString kept;
    LogView view(&edit, kept);
    // The last tick takes it past twice the window.
    const QString log = plainLines(2 * window + tick / 2);
    for (int at = 0; at < log.size(); at += tick) {
        view.append(log.mid(at, tick));
        if (at + tick <= 2 * window)
            QCOMPARE(int(kept.size()), at + tick);
    }
    // Dropped up to the piece that holds the window's start: a piece is at most
    // 64 K characters.
    QVERIFY2(kept.size() >= window && kept.size() <= window + 64 * 1024, qPrintable(QString::number(kept.size())));
    QVERIFY(log.endsWith(kept));
    QCOMPARE(view.start(), log.size() - kept.size());
    QCOMPARE(log.at(int(view.start()) - 1), QLatin1Char('\n'));
}

// Text that came while the view could not lay it out (hidden, or catching
// up) is laid out only within the window: what lies before it would go before
// anyone saw it.
void TestLogView::viewLaysOutNoMoreThanItsWindow()
{
    const int window = 16 * 1024;
    QTextEdit edit;
    edit.resize(400, 300);
    edit.hide();
    QString kept;
    LogView view(&edit, kept);
    view.setPieceLengths(64, 128, 1024);
    view.setKeptLength(window);
    // Under twice the window: all of it is kept while nothing is shown.
    const QString log = plainLines(window * 7 / 4);
    view.append(log);
    QCOMPARE(kept, log);
    int laidOut = 0;
    connect(edit.document(), &QTextDocument::contentsChange, &edit,
            [&](int, int, int charsAdded) { laidOut += charsAdded; });

    edit.show();
    QVERIFY(catchUp(view));
    QVERIFY2(laidOut <= window + 1024, qPrintable(QString::number(laidOut)));
    QVERIFY(kept.size() >= window && kept.size() <= window + 1024);
    QVERIFY(log.endsWith(kept));
    QCOMPARE(view.start(), log.size() - kept.size());
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));
}

void TestLogView::hostileShapes_data()
{
    QTest::addColumn<QByteArrayList>("ticks"); // what the script printed between ticks

    QByteArrayList longLine, progress, shortLines, boldLine;
    for (int i = 0; i < 24; ++i) {
        longLine << QByteArray(10 * 1024, 'y');
        QByteArray steps;
        while (steps.size() < 10 * 1024)
            steps += "\r  " + QByteArray::number(steps.size() % 100) + "% [#######.......] 12.3 MB/s";
        progress << steps;
        boldLine << (i == 0 ? QByteArray("<b>") : QByteArray()) + QByteArray(10 * 1024, 'z');
    }
    for (int i = 0; i < 3; ++i)
        shortLines << QByteArray(2 * 100 * 1000, 'x').replace("xx", "x\n");
    QTest::addRow("a line without a line feed") << longLine;
    QTest::addRow("a progress bar drawn with carriage returns") << progress;
    QTest::addRow("a bold line without a line feed") << boldLine;
    QTest::addRow("many one-character lines") << shortLines;
}

// Whatever the shape of the output, a tick lays out again no more than the end
// of what the view showed (a line growing without a line feed is extended,
// not laid out again whole), no block grows beyond a few thousand characters
// or a hundred lines, and the view ends showing the whole page.
void TestLogView::hostileShapes()
{
    QFETCH(QByteArrayList, ticks);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));
    QTextEdit edit;
    edit.resize(490, 300);
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.path());
    QByteArray log;
    for (const QByteArray &printed : ticks) {
        // Blocks laid out before the tick keep their mark unless laid out again.
        QTextDocument *document = edit.document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.setUserState(1);
        const int before = document->blockCount();
        log += printed;
        QVERIFY(applyStep(raw, LogStep { LogStep::Append, printed }));
        const LogTick tick = tickToEnd(monitor);
        QVERIFY(tick.readToEnd);
        QCOMPARE(tick.end, RunEnd::None);
        QVERIFY(catchUp(view));
        int unmarked = 0;
        for (QTextBlock block = document->begin(); block.blockNumber() < before - 1; block = block.next())
            unmarked += block.userState() != 1;
        QCOMPARE(unmarked, 0);
        for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next()) {
            QVERIFY2(block.length() <= 4 * 1024 + 64, qPrintable(QString::number(block.length())));
            QVERIFY(block.text().count(QChar::LineSeparator) <= 128);
        }
    }
    QCOMPARE(kept, QString::fromUtf8(log));
    QTextDocument whole;
    whole.setHtml(logPageText(kept));
    QCOMPARE(shownText(*edit.document()).section(QLatin1Char('\n'), 1), shownText(whole));
}

INSTALLER_TEST_MAIN(TestLogView)
#include "tst_logview.moc"
