// Log monitor benchmark: one tick of the monitor as the wizard runs it (take
// over what the raw log gained, decide, update the view, write both copies),
// with the log view shown and hidden, on logs of 100 KB, 1 MB, 10 MB and 50 MB
// that grow by 10 KB a tick, against the floor: the work no tick can avoid,
// reading the bytes added to the raw log and appending them to both copies,
// opened under the copies' rules. The sizes and the three take turns within
// each round, so all ratios come from the same stretch of the run.
//
//   bench_logtick [--ticks N] [--sizes KB,KB,...]   (default 21 ticks)
//
// A shown view must also lay out the lines it gains: its tick is compared with
// the floor plus laying out those lines once with QTextLayout alone. Prints per
// size the median of each, the ratios to the floors and to the same tick on the
// smallest log, and the minor page faults of a hidden tick (memory touched for
// the first time).
#include "loglines.h"

#include "common/outsidetext.h"
#include "install/log/logfiles.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot grow the raw log");
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

long minorPageFaults()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The floor: the raw log's new bytes, read from where the last read ended,
// appended as they are to both copies. Each copy is opened as the monitor must
// open it (no link, no FIFO, no other user's file, no hard link).
class Floor
{
public:
    Floor(const QString &rawLog, const QString &folder)
        : rawLog(QFile::encodeName(rawLog))
        , copies { QFile::encodeName(folder + QLatin1String("/installer.log")),
                   QFile::encodeName(folder + QLatin1String("/installer.html")) }
    {
    }

    void tick()
    {
        const int fd = ::open(rawLog.constData(), O_RDONLY | O_CLOEXEC);
        struct stat status = {};
        if (fd < 0 || ::fstat(fd, &status) != 0)
            qFatal("cannot read the raw log");
        QByteArray added(int(status.st_size - offset), Qt::Uninitialized);
        if (::pread(fd, added.data(), size_t(added.size()), offset) != added.size())
            qFatal("cannot read the raw log");
        ::close(fd);
        offset = status.st_size;
        for (const QByteArray &copy : copies) {
            const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            const int out = ::open(copy.constData(), flags, 0600);
            struct stat copyStatus = {};
            if (out < 0 || ::fstat(out, &copyStatus) != 0 || !S_ISREG(copyStatus.st_mode)
                || copyStatus.st_uid != ::geteuid() || copyStatus.st_nlink != 1
                || ::write(out, added.constData(), size_t(added.size())) != added.size())
                qFatal("cannot append to a copy");
            ::close(out);
        }
    }

private:
    QByteArray rawLog;
    QByteArray copies[2];
    off_t offset = 0;
};

// A wizard's worth of monitor: the view as the installing page has it, its own
// kept log and copies.
struct Monitor
{
    Monitor(const QString &rawLog, const QString &copies, bool shown)
    {
        edit.setDocument(new OutsideTextDocument(&edit));
        edit.setReadOnly(true);
        edit.resize(490, 300); // as on the installing page
        edit.setVisible(shown);
        monitor = std::make_unique<LogMonitor>(rawLog, *view, copies);
    }

    QTextEdit edit;
    QString kept;
    LogView *view = new LogView(&edit, kept, LogView::toolkitHeight, &edit);
    std::unique_ptr<LogMonitor> monitor;
};

struct Size
{
    explicit Size(qint64 bytes)
        : bytes(bytes)
    {
    }

    qint64 bytes;
    QString rawLog;
    qint64 counter = 0;
    QByteArray added; // this round's lines
    std::unique_ptr<Monitor> shown, hidden;
    std::unique_ptr<Floor> floor;
    std::vector<double> shownTimes, hiddenTimes, floorTimes, layoutTimes, hiddenFaults;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        { QStringLiteral("ticks"), QStringLiteral("Ticks per size."), QStringLiteral("n"), QStringLiteral("21") });
    parser.addOption({ QStringLiteral("sizes"), QStringLiteral("Log sizes in KB."), QStringLiteral("list"),
                       QStringLiteral("100,1024,10240,51200") });
    parser.addHelpOption();
    parser.process(app);
    const int ticks = std::max(3, parser.value(QStringLiteral("ticks")).toInt());

    QTemporaryDir dir;
    std::vector<Size> sizes;
    for (const QString &kilobytes : parser.value(QStringLiteral("sizes")).split(QLatin1Char(',')))
        sizes.emplace_back(kilobytes.toLongLong() * 1024);

    // Each size's log as it stands when the user looks: taken over, and the
    // shown view caught up (not timed).
    for (Size &size : sizes) {
        const QString name = QString::number(size.bytes / 1024);
        size.rawLog = dir.filePath(QStringLiteral("raw-") + name);
        append(size.rawLog, archiveLogLines(size.bytes, size.counter));
        for (const bool shown : { true, false }) {
            const QString copies = dir.filePath(name + (shown ? QLatin1String("-shown") : QLatin1String("-hidden")));
            QDir().mkpath(copies);
            (shown ? size.shown : size.hidden) = std::make_unique<Monitor>(size.rawLog, copies, shown);
        }
        QSignalSpy caughtUp(size.shown->view, &LogView::caughtUp);
        size.shown->monitor->tick(false);
        size.hidden->monitor->tick(false);
        if (!size.shown->view->isCaughtUp() && !caughtUp.wait(600000))
            qFatal("the shown view did not catch up");
        const QString floorCopies = dir.filePath(name + QLatin1String("-floor"));
        QDir().mkpath(floorCopies);
        size.floor = std::make_unique<Floor>(size.rawLog, floorCopies);
        size.floor->tick();
        app.processEvents();
    }

    // The tick as the wizard runs it, with all it makes the view lay out and
    // paint: the event loop runs until it is idle again.
    const auto tick = [&](Monitor &monitor) {
        return milliseconds([&] {
            monitor.monitor->tick(false);
            app.processEvents(QEventLoop::AllEvents, 1000);
        });
    };
    for (int i = 0; i < ticks; ++i) {
        // The sizes take turns in an order that shifts each round, so that none
        // always follows the work on the largest view.
        std::vector<Size *> order;
        for (std::size_t k = 0; k < sizes.size(); ++k)
            order.push_back(&sizes[(k + std::size_t(i)) % sizes.size()]);
        for (Size *size : order) {
            size->added = archiveLogLines(10 * 1024, size->counter);
            append(size->rawLog, size->added);
        }
        for (Size *size : order) {
            size->floorTimes.push_back(milliseconds([&] { size->floor->tick(); }));
            const long faults = minorPageFaults();
            size->hiddenTimes.push_back(tick(*size->hidden));
            size->hiddenFaults.push_back(minorPageFaults() - faults);
        }
        for (Size *size : order) {
            size->shownTimes.push_back(tick(*size->shown));
            const QTextEdit &edit = size->shown->edit;
            const QString added = QString::fromUtf8(size->added);
            size->layoutTimes.push_back(layOutLinesMs(added, edit.document()->defaultFont(), edit.viewport()->width()));
        }
    }

    QTextStream out(stdout);
    out << "log size   tick, shown   tick, hidden     floor  + layout   hidden / floor   shown / floor + layout"
           "   to the smallest log: shown / hidden   page faults, hidden\n";
    const double smallestShown = median(sizes.front().shownTimes);
    const double smallestHidden = median(sizes.front().hiddenTimes);
    for (const Size &size : sizes) {
        const double shown = median(size.shownTimes), hidden = median(size.hiddenTimes),
                     floor = median(size.floorTimes), layout = median(size.layoutTimes);
        out << QStringLiteral("%1 KB %2 ms %3 ms %4 ms %5 ms %6 %7 %8 / %9 %10\n")
                   .arg(size.bytes / 1024, 6)
                   .arg(shown, 9, 'f', 3)
                   .arg(hidden, 10, 'f', 3)
                   .arg(floor, 7, 'f', 3)
                   .arg(layout, 6, 'f', 3)
                   .arg(hidden / floor, 14, 'f', 2)
                   .arg(shown / (floor + layout), 24, 'f', 2)
                   .arg(shown / smallestShown, 30, 'f', 2)
                   .arg(hidden / smallestHidden, 6, 'f', 2)
                   .arg(median(size.hiddenFaults), 21, 'f', 0);
    }
    return 0;
}
