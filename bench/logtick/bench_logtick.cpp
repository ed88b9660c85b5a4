// Log monitor benchmark: one tick of the monitor (read the raw log, decide,
// update the shown view, write both copies) against its floor, the work no
// tick can avoid (read the raw log, write both copies), on logs of 100 KB, 1 MB
// and 10 MB that grow by 10 KB a tick. Both run alternately in one process.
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
    out << "log size   tick (ms)   floor (ms)   ratio   whole re-set (ms)\n";
    for (const qint64 size : { 100 * 1024LL, 1024 * 1024LL, 10 * 1024 * 1024LL }) {
        const QString rawLog = dir.filePath(QStringLiteral("raw-%1").arg(size));
        const QString copies = dir.filePath(QStringLiteral("copies-%1").arg(size));
        const QString floorCopies = dir.filePath(QStringLiteral("floor-%1").arg(size));
        QDir().mkpath(copies);
        QDir().mkpath(floorCopies);

        qint64 counter = 0;
        append(rawLog, logLines(size, counter));
        QTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(600, 300);
        edit.show();
        LogView view(&edit);
        QString stored = monitorLog(rawLog, QString(), false, view, copies).log;
        app.processEvents();

        std::vector<double> tickTimes, floorTimes;
        for (int i = 0; i < ticks; ++i) {
            append(rawLog, logLines(10 * 1024, counter));
            // The tick as the wizard runs it, with the view laid out and painted.
            tickTimes.push_back(milliseconds([&] {
                stored = monitorLog(rawLog, stored, false, view, copies).log;
                app.processEvents();
            }));
            floorTimes.push_back(milliseconds([&] {
                QFile file(rawLog);
                QByteArray raw;
                if (file.open(QIODevice::ReadOnly))
                    raw = file.readAll();
                writeLogCopy(floorCopies + QLatin1String("/installer.log"), raw);
                writeLogCopy(floorCopies + QLatin1String("/installer.html"), logPageText(stored).toUtf8());
            }));
        }

        // What appending replaces: the whole page set as HTML, once.
        QTextEdit whole;
        whole.resize(600, 300);
        whole.show();
        const double reset = milliseconds([&] {
            whole.setHtml(logPageText(stored));
            app.processEvents();
        });

        const double tick = median(tickTimes), floor = median(floorTimes);
        out << QStringLiteral("%1 KB %2 %3 %4 %5\n")
                   .arg(size / 1024, 6)
                   .arg(tick, 11, 'f', 2)
                   .arg(floor, 12, 'f', 2)
                   .arg(tick / floor, 7, 'f', 2)
                   .arg(reset, 19, 'f', 1);
        out.flush();
    }
    return 0;
}
