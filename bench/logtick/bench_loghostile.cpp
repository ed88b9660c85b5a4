// The log at any shape and size, through the real monitor and view, as the
// installing page has them.
//
// Shapes: what a script prints over ticks (a line without a line feed, a
// progress bar drawn with carriage returns, half a million one-character
// lines, ordinary lines, markup nested deep), with the details shown; timed is the longest turn of
// the event loop from the first tick until the view has caught up. The final
// tick of a 50 MB log: the longest turn from the end marker's arrival until
// the tick reports the end. Memory: a log of N MB (2 GB by default) streamed
// through the monitor and the view, hidden or shown, each in a process of its
// own, against a process that only reads the raw log's bytes as they come:
// peak resident memory (VmHWM).
//
//   bench_loghostile [--shapes] [--final] [--memory MB]   (default: all three)
#include "loglines.h"

#include "common/outsidetext.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot grow the raw log");
}

// The installing page's log area: a view in a window already shown.
struct Page
{
    explicit Page(const QString &folder, bool shown)
        : raw(folder + QLatin1String("/raw"))
    {
        window.resize(520, 330);
        edit.setDocument(new OutsideTextDocument(&edit));
        edit.setReadOnly(true);
        edit.setGeometry(15, 15, 490, 300);
        edit.setVisible(shown);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window did not show");
        QFile(raw).open(QIODevice::WriteOnly);
        view = new LogView(&edit, kept, LogView::toolkitHeight, &edit);
        monitor = std::make_unique<LogMonitor>(raw, *view, folder);
    }

    QString raw;
    QWidget window;
    QTextEdit edit { &window };
    QString kept;
    LogView *view = nullptr;
    std::unique_ptr<LogMonitor> monitor;
};

// The longest gap between two turns of the event loop while `work` runs.
class TurnWatch
{
public:
    TurnWatch()
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        last = clock.nsecsElapsed();
        timer.start(0);
    }
    double longestMs() const { return longest / 1e6; }

private:
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
};

// Feeds `ticks` ticks of the shape to a shown view, one tick a turn of its own
// every 100 ms, and waits until the view has caught up.
void measureShape(QApplication &app, const char *name, int ticks, const std::function<QByteArray(int)> &bytes)
{
    QTemporaryDir dir;
    Page page(dir.path(), true);
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    int tick = 0;
    double longestTick = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        if (tick < ticks) {
            append(page.raw, bytes(tick++));
            QElapsedTimer tickClock;
            tickClock.start();
            page.monitor->tick(false);
            longestTick = std::max(longestTick, tickClock.nsecsElapsed() / 1e6);
        } else if (page.view->isCaughtUp()) {
            app.quit();
        }
    });
    ticker.start(100);
    app.exec();
    QTextStream(stdout) << QStringLiteral("%1 %2 ms %3 ms %4 s\n")
                               .arg(QLatin1String(name), -52)
                               .arg(watch.longestMs(), 9, 'f', 1)
                               .arg(longestTick, 9, 'f', 1)
                               .arg(clock.elapsed() / 1000.0, 8, 'f', 1);
}

void measureShapes(QApplication &app)
{
    QTextStream(stdout) << "shape, details shown                                 longest turn  of it, the tick  "
                           "all shown\n";
    const QByteArray progressStep = "\r  42% [###################.....................] 12.3 MB/s";
    measureShape(app, "line without a line feed, 10 KB a tick to 400 KB", 40,
                 [](int) { return QByteArray(10 * 1024, 'y'); });
    measureShape(app, "carriage-return progress, 10 KB a tick to 400 KB", 40, [&](int) {
        QByteArray step;
        while (step.size() < 10 * 1024)
            step += progressStep;
        return step;
    });
    measureShape(app, "500,000 one-character lines in one tick", 1, [](int) {
        QByteArray lines;
        lines.reserve(1000 * 1000);
        for (int i = 0; i < 500 * 1000; ++i)
            lines += "x\n";
        return lines;
    });
    measureShape(app, "ordinary lines, 10 KB a tick to 400 KB", 40, [](int) {
        static qint64 counter = 0;
        return archiveLogLines(10 * 1024, counter);
    });
    // Markup nested deeper than the toolkit lays out safely: shown as text.
    measureShape(app, "tables in tables 5,000 deep (75 KB) in one tick", 1,
                 [](int) -> QByteArray { return QByteArray("<table><tr><td>").repeated(5000) + "x\n"; });
    measureShape(app, "<span> 50,000 deep (300 KB) in one tick", 1,
                 [](int) -> QByteArray { return QByteArray("<span>").repeated(50000) + "x\n"; });
}

// The tick that finds the end marker of a 50 MB log, the details hidden.
void measureFinalTick(QApplication &app)
{
    QTemporaryDir dir;
    Page page(dir.path(), false);
    qint64 counter = 0;
    for (int i = 0; i < 50; ++i) {
        append(page.raw, archiveLogLines(1024 * 1024, counter));
        page.monitor->tick(false);
        QTest::qWait(60);
    }
    QTest::qWait(500);
    page.monitor->tick(false);
    append(page.raw, "*** FINISHED ***\n");
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    bool ended = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        if (ended)
            app.quit();
        else
            ended = page.monitor->tick(false).end == RunEnd::Finished;
    });
    ticker.start(100);
    app.exec();
    QTextStream(stdout) << QStringLiteral("final tick of a 50 MB log: longest turn %1 ms, the end after %2 ms\n")
                               .arg(watch.longestMs(), 0, 'f', 1)
                               .arg(clock.elapsed());
}

// Streams `megabytes` of log lines through the monitor and the view, 64 MB a
// tick, or only reads them ("floor"); prints the peak memory in KiB.
int measureMemory(QApplication &app, qint64 megabytes, const QString &how)
{
    QTemporaryDir dir(QStringLiteral("/var/tmp/bench_loghostile.XXXXXX"));
    const QString raw = dir.filePath(QStringLiteral("raw"));
    qint64 counter = 0;
    const QByteArray chunk = archiveLogLines(64 * 1024 * 1024, counter);
    std::unique_ptr<Page> page;
    if (how != QLatin1String("floor"))
        page = std::make_unique<Page>(dir.path(), how == QLatin1String("shown"));
    else
        QFile(raw).open(QIODevice::WriteOnly);
    const int fd = ::open(QFile::encodeName(raw).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < megabytes; written += 64) {
        append(raw, chunk);
        if (page) {
            page->monitor->tick(false);
            // The turns between ticks read on.
            QTest::qWait(20);
        } else {
            while (::read(fd, buffer.data(), size_t(buffer.size())) > 0) { }
        }
    }
    if (page) {
        append(raw, "*** FINISHED ***\n");
        while (page->monitor->tick(false).end == RunEnd::None)
            QTest::qWait(100);
        while (!page->edit.isHidden() && !page->view->isCaughtUp())
            QTest::qWait(100);
    }
    ::close(fd);
    Q_UNUSED(app)
    QTextStream(stdout) << peakMemoryKiB() << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("shapes"), QStringLiteral("The hostile shapes.") });
    parser.addOption({ QStringLiteral("final"), QStringLiteral("The final tick of a 50 MB log.") });
    parser.addOption(
        { QStringLiteral("memory"), QStringLiteral("Peak memory for a log of this many MB."), QStringLiteral("mb") });
    parser.addOption({ QStringLiteral("one"), QStringLiteral("One memory run here: hidden, shown or floor."),
                       QStringLiteral("how") });
    parser.addHelpOption();
    parser.process(app);
    const qint64 megabytes
        = parser.isSet(QStringLiteral("memory")) ? parser.value(QStringLiteral("memory")).toLongLong() : 2048;
    if (parser.isSet(QStringLiteral("one")))
        return measureMemory(app, megabytes, parser.value(QStringLiteral("one")));
    const bool all = !parser.isSet(QStringLiteral("shapes")) && !parser.isSet(QStringLiteral("final"))
        && !parser.isSet(QStringLiteral("memory"));
    if (all || parser.isSet(QStringLiteral("shapes")))
        measureShapes(app);
    if (all || parser.isSet(QStringLiteral("final")))
        measureFinalTick(app);
    if (all || parser.isSet(QStringLiteral("memory"))) {
        QTextStream out(stdout);
        for (const char *how : { "floor", "hidden", "shown" }) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer clock;
            clock.start();
            one.start(QCoreApplication::applicationFilePath(),
                      { QStringLiteral("--one"), QLatin1String(how), QStringLiteral("--memory"),
                        QString::number(megabytes) });
            if (!one.waitForFinished(-1) || one.exitCode() != 0)
                qFatal("the memory run failed");
            out << QStringLiteral("%1 MB log, %2: peak %3 MiB, %4 s\n")
                       .arg(megabytes)
                       .arg(QLatin1String(how), -6)
                       .arg(one.readAllStandardOutput().trimmed().toLongLong() / 1024.0, 0, 'f', 1)
                       .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
            out.flush();
        }
    }
    return 0;
}
