// The real wizard's responsiveness over a whole installation run, seen from
// outside its process: the ping probe (pingprobe) pings the wizard's window
// every 50 ms, as a window manager would, from the installing page's arrival
// until the result shows. The offline payload's install.sh prints 50 MB of log
// lines, as an unpacking archive does, 1 MB at a time over a few seconds, and
// ends with the end marker. One run keeps the details hidden, another shows
// them as the run starts. The reference, the same round: the floor, the same
// probe against a bare window of this process that does nothing, while the
// same script writes its lines to a file. First, a bare window held 250 ms on
// purpose shows that the probe sees a held window. Each row also gives the
// share of the run the main thread (the event loop's) spent on a processor.
//
//   bench_responsiveness [--rounds N] [--megabytes N]   (defaults: 3 rounds, 50 MB)
//   bench_responsiveness --only hidden|shown ...   that installer row alone, to profile it
//   bench_responsiveness --turns ...   under each late ping, the deliveries of events over 25 ms it waited behind
//
// Needs the xcb platform (Xvfb: scripts/bench.sh responsiveness starts one)
// and a /tmp of its own (tests/services/private-tmp-run.sh), since the wizard
// writes its log copies to /tmp. Its folders live in a temporary folder there.
#include "eventloopwait.h"
#include "timedapplication.h"
#include "windowpingprobe.h"

#include "support/installrun.h"
#include "support/testbundle.h"
#include "support/testfiles.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"
#include "wizard/pageid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <time.h>

namespace {

QTextStream out(stdout);

[[noreturn]] void fail(const QString &why)
{
    QTextStream(stderr) << "bench_responsiveness: " << why << '\n';
    std::exit(1);
}

struct Row
{
    PingSummary pings;
    double seconds = 0; // from the first ping to the last
    double busySeconds = 0; // the main thread's processor time meanwhile
    double startMs = 0; // when the probe started, on monotonicMs()'s clock
    double scriptStartMs = -1; // when the script started; -1: unknown
    QList<TimedApplication::Delivery> longDeliveries; // with --turns
};

// Deliveries longer than this are noted with --turns.
const double longDeliveryMs = 25;

// The payload's install.sh: `megabytes` of lines such as an unpacking archive
// prints, 1 MB at a time, 0.1 s apart, then the end marker. It takes the
// installer's arguments and acts on none of them.
QByteArray noisyInstallScript(int megabytes)
{
    // 22,795 lines of 46 bytes: 1 MB.
    return "#!/bin/bash\n"
           "for chunk in $(seq 0 "
        + QByteArray::number(megabytes - 1)
        + "); do\n"
          "    awk -v chunk=\"$chunk\" 'BEGIN { for (i = 0; i < 22795; ++i)\n"
          "        printf \"x usr/share/tessaline/lib/module-%08d.dat\\n\", chunk * 22795 + i }'\n"
          "    sleep 0.1\n"
          "done\n"
          "echo '*** FINISHED ***'\n";
}

// The processor time of the calling thread (the main thread: the event loop's).
double mainThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Probes the window while `work` runs, from the probe's first ping; the run's
// length is `work`'s.
Row probeWhile(const QString &probeProgram, QWidget &window, const std::function<void(Row &)> &work)
{
    Row row;
    WindowPingProbe probe(probeProgram);
    row.startMs = monotonicMs();
    if (!probe.start(window.winId()))
        fail(probe.errorText());
    const double busyBefore = mainThreadSeconds();
    work(row);
    row.busySeconds = mainThreadSeconds() - busyBefore;
    row.seconds = (monotonicMs() - row.startMs) / 1000.0;
    row.pings = probe.stop();
    if (!probe.errorText().isEmpty())
        fail(probe.errorText());
    return row;
}

void showBareWindow(QWidget &window)
{
    window.resize(200, 100);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail(QStringLiteral("the bare window did not show"));
}

// The probe's check: a bare window whose event loop is held 250 ms.
Row heldBareWindow(const QString &probeProgram)
{
    QWidget window;
    showBareWindow(window);
    return probeWhile(probeProgram, window, [](Row &) {
        keepRunning(1000);
        QThread::msleep(250);
        keepRunning(1000);
    });
}

// The floor: a bare window of this process, doing nothing while the script
// writes its lines to a file.
Row floorRun(const QString &probeProgram, const QString &script, const QString &folder)
{
    QWidget window;
    showBareWindow(window);
    const QString output = folder + QStringLiteral("/floor.log");
    const Row row = probeWhile(probeProgram, window, [&](Row &row) {
        QProcess writer;
        writer.setStandardOutputFile(output);
        row.scriptStartMs = monotonicMs();
        writer.start(QStringLiteral("/bin/bash"), { script });
        if (!waitUntil([&] { return writer.state() == QProcess::NotRunning; }, 300000) || writer.exitCode() != 0)
            fail(QStringLiteral("the script did not run"));
    });
    QFile::remove(output);
    return row;
}

void showDetails(InstallerWizard &wizard)
{
    auto *details = child<QPushButton>(wizard, "showHideDetailsButton");
    if (!details)
        fail(QStringLiteral("no details button"));
    // The button acts when it goes down.
    QTest::mousePress(details, Qt::LeftButton);
    QTest::mouseRelease(details, Qt::LeftButton);
}

// The real wizard through the offline road, probed from the installing page's
// arrival until the result shows.
Row wizardRun(const QString &probeProgram, const QByteArray &script, bool detailsShown, bool noteTurns)
{
    TestBundle bundle;
    if (!bundle.write({ QStringLiteral("install.sh") }).isEmpty()
        || !writeFile(bundle.resources(QStringLiteral("install.sh")), script))
        fail(QStringLiteral("cannot write the payload"));
    InstallRun run(bundle.startup());
    double scriptStartMs = -1;
    run.actions.beforeStart = [&](const QString &) {
        scriptStartMs = monotonicMs();
        if (detailsShown)
            QTimer::singleShot(0, &run.wizard, [&run] { showDetails(run.wizard); });
    };
    if (!WizardWalk::reachInstallingPageOffline(run.wizard))
        fail(QStringLiteral("the wizard did not reach the installing page"));
    auto *application = static_cast<TimedApplication *>(QCoreApplication::instance());
    Row row = probeWhile(probeProgram, run.wizard, [&](Row &) {
        if (noteTurns)
            application->noteDeliveriesOver(longDeliveryMs);
        if (!waitUntil(
                [&] { return run.wizard.currentId() == InstallingPage && run.wizard.currentPage()->isComplete(); },
                300000))
            fail(QStringLiteral("the run did not end"));
        application->noteDeliveriesOver(-1);
    });
    row.scriptStartMs = scriptStartMs;
    row.longDeliveries = application->takeDeliveries();
    const QString result = child<QLabel>(run.wizard, "installationResultLabel")->text();
    if (result != QLatin1String("Installation completed"))
        fail(QStringLiteral("the run ended with \"%1\"").arg(result));
    if (child<QTextEdit>(run.wizard, "installationLogView")->isVisible() != detailsShown)
        fail(QStringLiteral("the details were not as asked"));
    return row;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void printHeader()
{
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("row"), -40)
               .arg(QStringLiteral("pings"), 6)
               .arg(QStringLiteral("late (>100 ms)"), 15)
               .arg(QStringLiteral("unanswered"), 11)
               .arg(QStringLiteral("longest reply"), 14)
               .arg(QStringLiteral("run"), 8)
               .arg(QStringLiteral("main thread busy"), 17);
}

void printRow(const QString &name, const Row &row)
{
    out << QStringLiteral("%1 %2 %3 %4 %5 ms %6 s %7 %\n")
               .arg(name, -40)
               .arg(row.pings.sent, 6)
               .arg(row.pings.late, 15)
               .arg(row.pings.unanswered, 11)
               .arg(row.pings.longestMs, 11, 'f', 1)
               .arg(row.seconds, 6, 'f', 2)
               .arg(100 * row.busySeconds / row.seconds, 15, 'f', 1);
    // Where each late ping fell: from the first ping, and from the script's start.
    for (const PingSummary::LatePing &late : row.pings.latePings) {
        out << QStringLiteral("    late: sent at %1 s").arg((late.sentMs - row.startMs) / 1000.0, 0, 'f', 2);
        if (row.scriptStartMs >= 0)
            out << QStringLiteral(" (%1 s after the script started)")
                       .arg((late.sentMs - row.scriptStartMs) / 1000.0, 0, 'f', 2);
        // The clock's own time finds the moment in a profile (perf record -k monotonic).
        out << QStringLiteral(", %1 after %2 ms, %3 s before the end; CLOCK_MONOTONIC %4 s\n")
                   .arg(late.answered ? QStringLiteral("answered") : QStringLiteral("unanswered"))
                   .arg(late.waitMs, 0, 'f', 1)
                   .arg(row.seconds - (late.sentMs - row.startMs) / 1000.0, 0, 'f', 2)
                   .arg(late.sentMs / 1000.0, 0, 'f', 3);
        for (const TimedApplication::Delivery &delivery : row.longDeliveries) {
            if (delivery.startMs + delivery.durationMs > late.sentMs && delivery.startMs < late.sentMs + late.waitMs)
                out << QStringLiteral("        behind %1 ms from %2 ms on: %3\n")
                           .arg(delivery.durationMs, 0, 'f', 1)
                           .arg(delivery.startMs - late.sentMs, 0, 'f', 1)
                           .arg(delivery.what);
        }
    }
    // With --turns: the long deliveries of the whole run, by kind.
    QMap<QString, QList<double>> byKind;
    for (const TimedApplication::Delivery &delivery : row.longDeliveries)
        byKind[delivery.what].append(delivery.durationMs);
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        out << QStringLiteral("    over %1 ms: %2 times, longest %3 ms, median %4 ms: %5\n")
                   .arg(longDeliveryMs)
                   .arg(it.value().size())
                   .arg(*std::max_element(it.value().begin(), it.value().end()), 0, 'f', 1)
                   .arg(median(it.value()), 0, 'f', 1)
                   .arg(it.key());
    out.flush();
}

void printSummary(const QString &name, const QList<Row> &rows, const QList<Row> &floor)
{
    QList<double> longest, floorLongest, seconds, busy;
    int late = 0, pings = 0;
    for (const Row &row : rows) {
        longest.append(row.pings.longestMs);
        seconds.append(row.seconds);
        busy.append(100 * row.busySeconds / row.seconds);
        late += row.pings.late;
        pings += row.pings.sent;
    }
    for (const Row &row : floor)
        floorLongest.append(row.pings.longestMs);
    out << QStringLiteral("%1: %2 late of %3 pings; longest reply, median %4 ms (worst %5 ms); "
                          "the floor's %6 ms; ratio %7; run %8 s; main thread busy, median %9 %\n")
               .arg(name)
               .arg(late)
               .arg(pings)
               .arg(median(longest), 0, 'f', 1)
               .arg(*std::max_element(longest.begin(), longest.end()), 0, 'f', 1)
               .arg(median(floorLongest), 0, 'f', 1)
               .arg(median(longest) / median(floorLongest), 0, 'f', 2)
               .arg(median(seconds), 0, 'f', 2)
               .arg(median(busy), 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds of the three rows."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption megabytesOption(QStringLiteral("megabytes"),
                                             QStringLiteral("What the script prints, in MB."), QStringLiteral("N"),
                                             QStringLiteral("50"));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"), QStringLiteral("One installer row alone: hidden or shown."), QStringLiteral("ROW"));
    const QCommandLineOption turnsOption(
        QStringLiteral("turns"),
        QStringLiteral("Under each late ping, the long deliveries of events it waited behind."));
    parser.addOptions({ roundsOption, megabytesOption, onlyOption, turnsOption });
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const int megabytes = std::max(1, parser.value(megabytesOption).toInt());
    const QString only = parser.value(onlyOption);
    const bool noteTurns = parser.isSet(turnsOption);
    if (!only.isEmpty() && only != QLatin1String("hidden") && only != QLatin1String("shown"))
        fail(QStringLiteral("--only takes hidden or shown"));

    // A ping answered by the offscreen platform would measure nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        fail(QStringLiteral("needs the xcb platform (QT_QPA_PLATFORM=xcb and an X server)"));
    if (!qEnvironmentVariableIsSet("INSTALLER_PRIVATE_TMP"))
        fail(QStringLiteral("run through tests/services/private-tmp-run.sh: the wizard writes to /tmp"));
    QTemporaryDir temporary(QStringLiteral("/tmp/responsiveness.XXXXXX"));
    if (!temporary.isValid())
        fail(QStringLiteral("no temporary folder"));
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString probeProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/pingprobe");
    const QByteArray script = noisyInstallScript(megabytes);
    const QString floorScript = temporary.filePath(QStringLiteral("floor-install.sh"));
    if (!writeFile(floorScript, script))
        fail(QStringLiteral("cannot write the floor's script"));

    out << "The wizard pinged every 50 ms from outside (_NET_WM_PING), from the installing page's arrival "
           "until the result shows, while install.sh prints "
        << megabytes << " MB of log lines\n";
    printHeader();
    if (!only.isEmpty()) {
        for (int round = 1; round <= rounds; ++round)
            printRow(QStringLiteral("installer, details ") + only,
                     wizardRun(probeProgram, script, only == QLatin1String("shown"), noteTurns));
        return 0;
    }
    printRow(QStringLiteral("probe check: bare window held 250 ms"), heldBareWindow(probeProgram));
    QList<Row> hidden, shown, floor;
    for (int round = 1; round <= rounds; ++round) {
        out << "round " << round << '\n';
        floor.append(floorRun(probeProgram, floorScript, temporary.path()));
        printRow(QStringLiteral("floor: bare window, script to a file"), floor.last());
        hidden.append(wizardRun(probeProgram, script, false, noteTurns));
        printRow(QStringLiteral("installer, details hidden"), hidden.last());
        shown.append(wizardRun(probeProgram, script, true, noteTurns));
        printRow(QStringLiteral("installer, details shown"), shown.last());
    }
    printSummary(QStringLiteral("details hidden"), hidden, floor);
    printSummary(QStringLiteral("details shown"), shown, floor);
    return 0;
}
