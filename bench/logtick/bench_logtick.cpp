// Log monitor benchmark: one tick of the monitor (read the raw log, decide,
// update the view, write both copies) with the log view shown and hidden,
// against its floor, the work no tick can avoid (read the raw log, write both
// copies), on logs of 100 KB, 1 MB and 10 MB that grow by 10 KB a tick. All
// three run alternately in one process.
//
//   bench_logtick [--ticks N]     (default 21 ticks per size)
//
// Prints per size the median of each, their ratio, and the whole-page
// re-set that appending replaces, for scale. Files live in a temporary folder.
#include "install/installationlog.h"
#include "install/logfiles.h"
#include "install/logmonitor.h"
#include "install/logview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Lines like those an unpacking archive writes.
QByteArray logLines(qint64 size, qint64 &counter)
{
    QByteArray text;
    while (text.size() < size)
        text += "x usr/share/tessaline/lib/module-" + QByteArray::number(counter++).rightJustified(8, '0')
              + ".dat\n";
    text.truncate(int(size));
    return text;
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("ticks"), QStringLiteral("Ticks per size."), QStringLiteral("n"),
                       QStringLiteral("21") });
    parser.addHelpOption();
    parser.process(app);
    const int ticks = std::max(3, parser.value(QStringLiteral("ticks")).toInt());

    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "log size   tick, log shown   tick, log hidden   floor    ratios shown / hidden   whole re-set\n";
    for (const qint64 size : { 100 * 1024LL, 1024 * 1024LL, 10 * 1024 * 1024LL }) {
        const QString rawLog = dir.filePath(QStringLiteral("raw-%1").arg(size));
        qint64 counter = 0;
        append(rawLog, logLines(size, counter));

        // The log view as the user sees it after "Show / hide details", and as
        // it starts: hidden. Each has its own copies, like a wizard of its own.
        struct Monitor {
            QTextEdit edit;
            LogView *view = new LogView(&edit);
            QString copies;
            QString stored;
        } shown, hidden;
        shown.edit.resize(600, 300);
        shown.edit.show();
        hidden.edit.hide();
        std::vector<double> shownTimes, hiddenTimes, floorTimes;
        for (Monitor *monitor : { &shown, &hidden }) {
            monitor->copies = dir.filePath(QStringLiteral("copies-%1-%2").arg(size).arg(monitor == &shown));
            QDir().mkpath(monitor->copies);
            monitor->stored = monitorLog(rawLog, QString(), false, *monitor->view, monitor->copies).log;
        }
        const QString floorCopies = dir.filePath(QStringLiteral("floor-%1").arg(size));
        QDir().mkpath(floorCopies);
        app.processEvents();

        for (int i = 0; i < ticks; ++i) {
            append(rawLog, logLines(10 * 1024, counter));
            // The tick as the wizard runs it, with what it makes the view lay
            // out and paint.
            for (Monitor *monitor : { &shown, &hidden }) {
                (monitor == &shown ? shownTimes : hiddenTimes).push_back(milliseconds([&] {
                    monitor->stored = monitorLog(rawLog, monitor->stored, false, *monitor->view, monitor->copies).log;
                    app.processEvents();
                }));
            }
            floorTimes.push_back(milliseconds([&] {
                QFile file(rawLog);
                QByteArray raw;
                if (file.open(QIODevice::ReadOnly))
                    raw = file.readAll();
                static_cast<void>(writeLogCopy(floorCopies + QLatin1String("/installer.log"), raw));
                static_cast<void>(
                    writeLogCopy(floorCopies + QLatin1String("/installer.html"), logPageText(shown.stored).toUtf8()));
            }));
        }

        // What appending replaces: the whole page set as HTML, once.
        QTextEdit whole;
        whole.resize(600, 300);
        whole.show();
        const double reset = milliseconds([&] {
            whole.setHtml(logPageText(shown.stored));
            app.processEvents();
        });

        const double shownTick = median(shownTimes), hiddenTick = median(hiddenTimes), floor = median(floorTimes);
        out << QStringLiteral("%1 KB %2 ms %3 ms %4 ms %5 / %6 %7 ms\n")
                   .arg(size / 1024, 6)
                   .arg(shownTick, 13, 'f', 2)
                   .arg(hiddenTick, 14, 'f', 2)
                   .arg(floor, 7, 'f', 2)
                   .arg(shownTick / floor, 16, 'f', 2)
                   .arg(hiddenTick / floor, 6, 'f', 2)
                   .arg(reset, 11, 'f', 0);
        out.flush();
    }
    return 0;
}
