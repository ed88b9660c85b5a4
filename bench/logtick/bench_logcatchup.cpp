// Showing the details on a long log: the log view, hidden while the log grew
// (as it starts), is shown and catches up. Timed from the press on: the longest
// turn of the event loop (what the user feels as a freeze), the end of the log
// painted in the view (its last line laid out and on screen), the time until
// the view holds all of the log, and the memory that takes (peak resident
// memory added), and how often the view painted until then. Against the
// floor of any view that can scroll through the whole log: laying out every
// line of it once (shaping and line breaking at the view's width, QTextLayout
// alone), in the same run. Beside it, what the toolkit's own document costs
// for the same text, set whole in blocks of 128 lines (the view's pieces) and
// laid out once: no view built on a QTextDocument gets below that; and the
// same with a block a line, as the text set whole as plain text is held.
//
//   bench_logcatchup [--sizes KB,KB,...]   (default 1 MB, 10 MB, 50 MB)
//
// Each size runs in a process of its own, so that memory is counted alone.
#include "loglines.h"

#include "common/outsidetext.h"
#include "install/log/logview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

// VmRSS or VmHWM of this process, in KiB.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The peak from here on: the kernel forgets the peak so far.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        qWarning("cannot reset the peak memory; the figure includes the set-up");
}

// Notes when the view first paints the document's end on screen, the paint
// done.
class EndPaintWatch : public QObject
{
public:
    EndPaintWatch(QTextEdit &edit, const QElapsedTimer &clock)
        : edit(edit)
        , clock(clock)
    {
        edit.viewport()->installEventFilter(this);
    }
    qint64 painted = -1;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painting)
            ++paints;
        if (event->type() != QEvent::Paint || painting || painted >= 0 || !endOnScreen())
            return false;
        painting = true;
        QCoreApplication::sendEvent(watched, event);
        painting = false;
        painted = clock.nsecsElapsed();
        return true;
    }

private:
    bool endOnScreen() const
    {
        QTextCursor end(edit.document());
        end.movePosition(QTextCursor::End);
        return edit.viewport()->rect().intersects(edit.cursorRect(end));
    }

    QTextEdit &edit;
    const QElapsedTimer &clock;
    bool painting = false;
};

int measureOneSize(QApplication &app, qint64 bytes)
{
    // As on the installing page: a hidden view in a window already shown.
    QWidget window;
    window.resize(520, 330);
    QTextEdit edit(&window);
    edit.setDocument(new OutsideTextDocument(&edit));
    edit.setReadOnly(true);
    edit.setGeometry(15, 15, 490, 300);
    edit.hide();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window did not show");
    qint64 counter = 0;
    const QString log = QString::fromLatin1(archiveLogLines(bytes, counter));
    QString kept;
    auto *view = new LogView(&edit, kept, LogView::toolkitHeight, &edit);
    view->append(log);
    view->setCopiesLine(QStringLiteral("This log is also written to /tmp/installer.log and /tmp/installer.html."));
    app.processEvents();

    const qint64 before = memoryKiB("VmRSS:");
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    EndPaintWatch endPaint(edit, clock);
    qint64 pressed = -1, lastTurn = -1, longestTurn = 0, done = -1;
    int paints = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, &edit, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (pressed >= 0)
            longestTurn = std::max(longestTurn, now - std::max(lastTurn, pressed));
        lastTurn = now;
    });
    QObject::connect(view, &LogView::caughtUp, &edit, [&] {
        done = clock.nsecsElapsed();
        paints = endPaint.paints;
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
    });
    turns.start(0);
    // As the "Show / hide details" button does, in a turn of its own.
    QTimer::singleShot(50, &edit, [&] {
        pressed = clock.nsecsElapsed();
        edit.show();
    });
    app.exec();
    const qint64 added = memoryKiB("VmHWM:") - before;
    // The floor lays out what the view keeps.
    const double floor = layOutLinesMs(kept, edit.document()->defaultFont(), edit.viewport()->width());
    const double document = layOutDocumentMs(kept, edit.document()->defaultFont(), edit.viewport()->width());
    const double linePerBlock
        = layOutDocumentLinePerBlockMs(kept, edit.document()->defaultFont(), edit.viewport()->width());
    if (endPaint.painted < 0 || edit.verticalScrollBar()->value() != edit.verticalScrollBar()->maximum())
        qWarning("the view did not stay at the log's end");
    const double endMs = (endPaint.painted - pressed) / 1e6;
    const double doneMs = (done - pressed) / 1e6;

    QTextStream(stdout) << QStringLiteral("%1 KB %2 ms %3 ms %4 %5 ms %6 MiB %7 ms %8 ms %9 %10 ms %11 %12\n")
                               .arg(bytes / 1024, 6)
                               .arg(longestTurn / 1e6, 11, 'f', 1)
                               .arg(endMs, 8, 'f', 1)
                               .arg(endMs / floor, 9, 'f', 3)
                               .arg(doneMs, 8, 'f', 0)
                               .arg(added / 1024.0, 9, 'f', 1)
                               .arg(floor, 9, 'f', 0)
                               .arg(document, 12, 'f', 0)
                               .arg(doneMs / document, 7, 'f', 2)
                               .arg(linePerBlock, 13, 'f', 0)
                               .arg(doneMs / linePerBlock, 7, 'f', 2)
                               .arg(paints, 7);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("sizes"), QStringLiteral("Log sizes in KB."), QStringLiteral("list"),
                       QStringLiteral("1024,10240,51200") });
    parser.addOption({ QStringLiteral("one"), QStringLiteral("Measure one size, in KB, here."), QStringLiteral("kb") });
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(QStringLiteral("one")))
        return measureOneSize(app, parser.value(QStringLiteral("one")).toLongLong() * 1024);

    QTextStream out(stdout);
    // The end painted against the line layout (goal 0.1); all shown against
    // the document in blocks of 128 lines (goal 1.3).
    out << "log size   longest turn  end painted  to layout   all shown  memory  layout   document (128)  to it"
           "   a block a line  to it  paints\n";
    out.flush();
    for (const QString &kilobytes : parser.value(QStringLiteral("sizes")).split(QLatin1Char(','))) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        one.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--one"), kilobytes });
        if (!one.waitForFinished(-1) || one.exitCode() != 0)
            qFatal("the measurement of %s KB failed", qPrintable(kilobytes));
        out << one.readAllStandardOutput();
        out.flush();
    }
    return 0;
}
