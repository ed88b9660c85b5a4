// Component download benchmark: a large component served by nginx on
// loopback, fetched by the installer's own download code, by curl writing to a
// file, and by the floor (a minimal single-threaded client that reads the
// socket 1 MiB at a time and writes it), alternately, in the same run; fetched
// with its SHA-256 computed as it streams (as a signed repository's components
// are) against curl writing the file followed by sha256sum reading it; and
// fetched by the real wizard on the online road, for the whole installer's
// peak memory.
//
//   bench_download [--size-mib N] [--rounds N] [--folder DIR]
//       prints the median time of each, their ratios and the installer's peak
//       memory (defaults: 1024 MiB, 5 rounds each, the system's temporary folder)
//   bench_download --identical [--size-mib N] [--folder DIR]
//       fetches one component (default 2560 MiB) and compares it byte for byte
//
// Every file it makes lives in one temporary folder that is removed at the end.
#include "benchserver.h"
#include "net/downloadseries.h"
#include "wizardfetch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Each line written here ends in Qt::endl, which flushes, so progress shows at once.
QTextStream out(stdout);

// Child mode: one fetch with the installer's code; prints the process's peak
// resident memory and, when asked to compute it, the body's digest.
int fetchOnce(const QUrl &url, const QString &path, bool sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    QNetworkAccessManager manager;
    auto *series = new DownloadSeries(&manager, &file);
    if (sha256)
        series->computeSha256();
    int result = 1;
    // exit() stops the event loop below when the series ends; result starts at 1, so that only a
    // reported success gives 0.
    QObject::connect(series, &DownloadSeries::ended, &manager, [&] {
        result = series->outcome() == DownloadSeries::Succeeded ? 0 : 1;
        QCoreApplication::exit(result);
    });
    series->start(url);
    QCoreApplication::exec();
    // Closing writes out what QFile still buffers before the usage is read, so that the CPU time
    // includes that work.
    file.close();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << "peak_kib " << usage.ru_maxrss << Qt::endl;
    // User and system time added, whole seconds and microseconds apart: 1 s + 0 s and 200000 us +
    // 350000 us give 1 + 0.55 = 1.55.
    out << "cpu_s "
        << double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6
        << Qt::endl;
    if (sha256)
        out << "sha256 " << series->sha256Hex() << Qt::endl;
    return result;
}

// Pseudo-random bytes, so that nothing on the way can compress them.
bool writeComponent(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The start value is fixed, so that each run writes the same bytes, and is not zero: shifts
    // and exclusive-ors would keep a zero state at zero and fill the file with zeros.
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (qint64 written = 0; written < size; written += block.size()) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        // The last block is cut to what remains: for 2.5 MiB the third turn has 2097152 bytes
        // behind it and writes 524288. A short write counts as a failure, for instance on a full
        // disk.
        const qint64 length = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), length) != length)
            return false;
    }
    // QFile may still hold the last bytes, so a failure to write them shows only here.
    return file.flush();
}

// Hashes the file piece by piece through the device, without holding a component of gigabytes in
// memory. The digest is lower-case hex, the form in which sha256sum prints it, so the two can be
// compared directly.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// What one child process left behind: ok means a normal exit with status 0, and peakKib is 0 for a
// program that prints no "peak_kib" line, such as curl.
struct Run
{
    bool ok = false;
    double seconds = 0;
    qint64 peakKib = 0;
    QByteArray output;
};

// The word after "<name> " in a child's output.
QByteArray outputValue(const QByteArray &output, const QByteArray &name)
{
    const int at = int(output.indexOf(QByteArray(name + ' ')));
    // For a first line "peak_kib 5120" and the name peak_kib, at is 0, the text from position 9
    // starts with 5120, and the split drops the lines after it. A missing name gives an empty
    // array, which the number conversions turn into 0.
    return at < 0 ? QByteArray() : output.mid(at + name.size() + 1).split('\n').value(0).trimmed();
}

// Runs one program to its end, however long that takes, and times it from outside, so the seconds
// include the program's start and exit as well as its work.
Run runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.output = process.readAllStandardOutput();
    run.peakKib = outputValue(run.output, "peak_kib").toLongLong();
    return run;
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. 3, 1, 2 gives 2; 4, 1,
// 3, 2 gives (2 + 3) / 2 = 2.5. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The wizard mode comes before the QCoreApplication below, because it makes a QApplication of
    // its own and a process can have only one application object.
    if (argc == 3 && qstrcmp(argv[1], "wizard") == 0)
        return fetchThroughWizard(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("fetch"))
        return fetchOnce(QUrl(arguments.value(2)), arguments.value(3), arguments.value(4) == QLatin1String("sha256"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("Component size in MiB."),
                                        QStringLiteral("n"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Fetches by each, alternating."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Where the temporary files go."),
                                          QStringLiteral("dir"));
    const QCommandLineOption identicalOption(QStringLiteral("identical"),
                                             QStringLiteral("Fetch one component and compare it byte for byte."));
    parser.addOptions({ sizeOption, roundsOption, folderOption, identicalOption });
    parser.process(application);

    const bool identical = parser.isSet(identicalOption);
    // A size that is missing, zero, negative or not a number falls back to the default for the
    // mode.
    const qint64 sizeMib
        = parser.value(sizeOption).toLongLong() > 0 ? parser.value(sizeOption).toLongLong() : (identical ? 2560 : 1024);
    // At least one round, so that median() never gets an empty list; text that is not a number
    // reads as 0 and gives one round too.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    QTemporaryDir folder(parser.isSet(folderOption) ? parser.value(folderOption) + QStringLiteral("/bench-XXXXXX")
                                                    : QString());
    if (!folder.isValid()) {
        out << "cannot make a temporary folder" << Qt::endl;
        return 1;
    }
    // Only www is served; the server's configuration and logs and the fetched file stay in the
    // folder above it.
    QDir(folder.path()).mkdir(QStringLiteral("www"));
    const QString component = folder.filePath(QStringLiteral("www/component.tbz2"));
    const QString fetched = folder.filePath(QStringLiteral("fetched"));
    out << "Writing a " << sizeMib << " MiB component to " << folder.path() << Qt::endl;
    if (!writeComponent(component, sizeMib << 20)) {
        out << "cannot write the component" << Qt::endl;
        return 1;
    }
    // Declared after the temporary folder, so destroyed before it: nginx is stopped before the
    // folder it works in is removed, on the early returns too.
    BenchServer server(folder.path());
    if (!server.start(folder.filePath(QStringLiteral("www")))) {
        out << server.errorText() << Qt::endl;
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/component.tbz2").arg(server.port());
    const QString self = QCoreApplication::applicationFilePath();
    const QString floorClient = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_floor_client");
    const QString repositoryUrl = QStringLiteral("http://127.0.0.1:%1/tessaline/repo/rvx").arg(server.port());
    if (!writeWizardRepository(folder.filePath(QStringLiteral("www")), component)) {
        out << "cannot lay out the repository for the wizard" << Qt::endl;
        return 1;
    }

    if (identical) {
        const Run run = runProcess(self, { QStringLiteral("fetch"), url, fetched });
        // Equal sizes and equal SHA-256 digests stand for the byte comparison; the sizes come
        // first, so a file cut short is not read through.
        const bool same = run.ok && QFileInfo(fetched).size() == QFileInfo(component).size()
            && sha256(fetched) == sha256(component);
        out << "component: " << (sizeMib << 20) << " bytes, fetched in " << run.seconds << " s, peak memory "
            << run.peakKib / 1024.0 << " MiB" << Qt::endl;
        out << "stored byte-identical: " << (same ? "yes" : "NO") << Qt::endl;
        return same ? 0 : 1;
    }

    const QByteArray componentSha256 = sha256(component);
    QList<double> installerTimes;
    QList<double> curlTimes;
    QList<double> hashedTimes;
    QList<double> curlThenSha256sumTimes;
    QList<double> floorTimes;
    QList<double> wizardTimes;
    QList<double> installerCpu;
    QList<double> floorCpu;
    qint64 peakKib = 0;
    qint64 hashedPeakKib = 0;
    qint64 wizardPeakKib = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run installer = runProcess(self, { QStringLiteral("fetch"), url, fetched });
        const bool installerWhole = installer.ok && QFileInfo(fetched).size() == QFileInfo(component).size();
        // Removed after each check, so that the next client starts without a file and its size
        // check cannot pass on this one's.
        QFile::remove(fetched);
        const Run hashed = runProcess(self, { QStringLiteral("fetch"), url, fetched, QStringLiteral("sha256") });
        const bool hashedRight = hashed.ok && QFileInfo(fetched).size() == QFileInfo(component).size()
            && outputValue(hashed.output, "sha256") == componentSha256;
        QFile::remove(fetched);
        // -f makes curl exit with an error on an HTTP error status instead of storing the server's
        // error page, and -s keeps it quiet.
        const Run curl = runProcess(QStringLiteral("curl"),
                                    { QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), fetched, url });
        const bool curlWhole = curl.ok && QFileInfo(fetched).size() == QFileInfo(component).size();
        const Run sha256sum = runProcess(QStringLiteral("sha256sum"), { fetched });
        const bool sha256sumRight = sha256sum.ok && sha256sum.output.startsWith(componentSha256);
        QFile::remove(fetched);
        const Run floor
            = runProcess(floorClient, { QString::number(server.port()), QStringLiteral("/component.tbz2"), fetched });
        const bool floorWhole = floor.ok && QFileInfo(fetched).size() == QFileInfo(component).size();
        QFile::remove(fetched);
        const Run wizard = runProcess(self, { QStringLiteral("wizard"), repositoryUrl });
        // One failure ends the benchmark, so the lists below hold whole rounds only and stay of
        // equal length.
        if (!installerWhole || !hashedRight || !curlWhole || !sha256sumRight || !floorWhole || !wizard.ok) {
            out << "a fetch failed in round " << round + 1 << Qt::endl;
            return 1;
        }
        installerTimes.append(installer.seconds);
        hashedTimes.append(hashed.seconds);
        curlTimes.append(curl.seconds);
        curlThenSha256sumTimes.append(curl.seconds + sha256sum.seconds);
        floorTimes.append(floor.seconds);
        // The wizard times itself from page to page; the process time would also count its start
        // and the pages before the download.
        wizardTimes.append(outputValue(wizard.output, "download_s").toDouble());
        installerCpu.append(outputValue(installer.output, "cpu_s").toDouble());
        floorCpu.append(outputValue(floor.output, "cpu_s").toDouble());
        wizardPeakKib = std::max(wizardPeakKib, wizard.peakKib);
        peakKib = std::max(peakKib, installer.peakKib);
        hashedPeakKib = std::max(hashedPeakKib, hashed.peakKib);
        out << "round " << round + 1 << ": installer " << installer.seconds << " s, with SHA-256 " << hashed.seconds
            << " s, curl " << curl.seconds << " s, then sha256sum " << sha256sum.seconds << " s, floor "
            << floor.seconds << " s, wizard " << wizardTimes.last() << " s" << Qt::endl;
    }
    const double installerMedian = median(installerTimes);
    const double curlMedian = median(curlTimes);
    const double hashedMedian = median(hashedTimes);
    const double referenceMedian = median(curlThenSha256sumTimes);
    out << "component: " << sizeMib << " MiB, " << rounds << " rounds each" << Qt::endl;
    out << "installer median: " << installerMedian << " s (" << sizeMib / installerMedian << " MiB/s)" << Qt::endl;
    out << "curl median:      " << curlMedian << " s (" << sizeMib / curlMedian << " MiB/s)" << Qt::endl;
    // A ratio of the two medians, not a median of the rounds' ratios: 1.2 means that the installer
    // took a fifth longer than curl, below 1 that it was faster.
    out << "ratio installer/curl: " << installerMedian / curlMedian << Qt::endl;
    out << "installer peak memory: " << peakKib / 1024.0 << " MiB" << Qt::endl;
    const double floorMedian = median(floorTimes);
    out << "floor client median: " << floorMedian << " s, CPU " << median(floorCpu) << " s" << Qt::endl;
    out << "ratio installer/floor: " << installerMedian / floorMedian << " wall, "
        << median(installerCpu) / median(floorCpu) << " CPU" << Qt::endl;
    out << "real wizard, downloading page to installing page, median: " << median(wizardTimes)
        << " s; whole process peak memory " << wizardPeakKib / 1024.0 << " MiB" << Qt::endl;
    out << "installer with SHA-256 median: " << hashedMedian << " s (" << sizeMib / hashedMedian << " MiB/s)"
        << Qt::endl;
    out << "curl, then sha256sum median:   " << referenceMedian << " s" << Qt::endl;
    out << "ratio hashed/(curl then sha256sum): " << hashedMedian / referenceMedian << Qt::endl;
    out << "ratio hashed/curl: " << hashedMedian / curlMedian << Qt::endl;
    out << "installer with SHA-256 peak memory: " << hashedPeakKib / 1024.0 << " MiB" << Qt::endl;
    return 0;
}
