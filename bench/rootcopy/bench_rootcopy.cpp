// What root's copies cost: the privileged script, run by /bin/sh as the
// current user against a root folder of the benchmark's, takes a payload with
// an archive of 1 GiB (by default) into its folder and checks each copy's
// SHA-256 before a trivial install.sh runs. Measured per round, alternating in
// the same run with its references:
//  - the check alone: "openssl dgst -sha256" of the archive, the one read of
//    it that no check can skip;
//  - a plain "cp" of the archive into the same folder as the copy;
// and, while install.sh runs, the disk space the copies take on the root
// folder's file system. The archive is in the page cache after the first
// round, as it is right after a download; the first round is left out.
//
//   bench_rootcopy [--source DIR] [--root DIR] [--mib N] [--rounds N]
//
// --source is where the payload lies (the installer's temporary folder or its
// bundle), --root where root's folder is made; on a file system that can clone
// files (XFS with reflink, Btrfs, APFS) the two on one file system make the
// copy a clone. Both default to one temporary folder.
#include "install/privilegedscript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

void writeOrDie(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Random bytes, so that no file system can compress or share them.
QByteArray writeArchive(const QString &path, int mebibytes)
{
    QFile file(path);
    QFile random(QStringLiteral("/dev/urandom"));
    if (!file.open(QIODevice::WriteOnly) || !random.open(QIODevice::ReadOnly))
        qFatal("cannot write the archive");
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (int i = 0; i < mebibytes; ++i) {
        const QByteArray chunk = random.read(1 << 20);
        if (chunk.size() != 1 << 20 || file.write(chunk) != chunk.size())
            qFatal("cannot write the archive");
        digest.addData(chunk);
    }
    return digest.result().toHex();
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

qint64 usedBytes(const QString &folder)
{
    struct statvfs fileSystem = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fileSystem) != 0)
        return 0;
    return qint64(fileSystem.f_blocks - fileSystem.f_bfree) * qint64(fileSystem.f_frsize);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sourceOption(QStringLiteral("source"), QStringLiteral("Where the payload lies."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Where root's folder is made."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption sizeOption(QStringLiteral("mib"), QStringLiteral("The archive's size in MiB."),
                                        QStringLiteral("N"), QStringLiteral("1024"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Measured rounds."),
                                          QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({ sourceOption, rootOption, sizeOption, roundsOption });
    parser.process(app);

    QTemporaryDir defaultFolder;
    const QString fallback = defaultFolder.path();
    QTemporaryDir source(parser.value(sourceOption).isEmpty()
                             ? fallback + QStringLiteral("/payload.XXXXXX")
                             : parser.value(sourceOption) + QStringLiteral("/payload.XXXXXX"));
    QTemporaryDir root(parser.value(rootOption).isEmpty() ? fallback + QStringLiteral("/root.XXXXXX")
                                                          : parser.value(rootOption) + QStringLiteral("/root.XXXXXX"));
    if (!source.isValid() || !root.isValid())
        qFatal("cannot make the benchmark's folders");

    const int mebibytes = parser.value(sizeOption).toInt();
    InstallationInputs inputs;
    inputs.installScript = source.filePath(QStringLiteral("install.sh"));
    inputs.archive = source.filePath(QStringLiteral("offline.tbz2"));
    inputs.metaDataFile = source.filePath(QStringLiteral("offline.json"));
    inputs.hash = QStringLiteral("0");
    const QString usage = root.filePath(QStringLiteral("used-while-running"));
    const QByteArray script = "#!/bin/sh\ndf -Pk \"$(dirname \"$1\")\" | awk 'NR == 2 { print $3 }' > '"
        + QFile::encodeName(usage) + "'\necho '*** FINISHED ***'\n";
    writeOrDie(inputs.installScript, script);
    QFile::setPermissions(inputs.installScript, QFile::ReadOwner | QFile::ExeOwner);
    writeOrDie(inputs.metaDataFile, "{}\n");
    inputs.authorised.insert(inputs.installScript,
                             { QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex(), script.size() });
    inputs.authorised.insert(inputs.metaDataFile,
                             { QCryptographicHash::hash("{}\n", QCryptographicHash::Sha256).toHex(), 3 });
    inputs.authorised.insert(inputs.archive,
                             { writeArchive(inputs.archive, mebibytes), qint64(mebibytes) * (1 << 20) });

    // The benchmark stands for the installer: the folders go once it has.
    RootFolder folder;
    folder.parent = root.filePath(QStringLiteral("parent"));
    folder.parentOwner = ::geteuid();

    QTextStream out(stdout);
    const int rounds = parser.value(roundsOption).toInt();
    QList<double> runs, checks, copies;
    QList<qint64> extra;
    for (int round = 0; round <= rounds; ++round) {
        folder.name = RootFolder::newName();
        const QString command = privilegedScript(inputs, folder).command;
        const qint64 before = usedBytes(root.path());
        const double runTime = seconds([&] { run(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command }); });
        if (!QFile::exists(usage) || !QFile(folder.rawLogPath()).open(QIODevice::ReadOnly))
            qFatal("the run did not get to install.sh");
        QFile used(usage);
        used.open(QIODevice::ReadOnly);
        const qint64 usedWhileRunning = used.readAll().trimmed().toLongLong() * 1024;
        QFile::remove(usage);
        QDir(folder.path()).removeRecursively();

        const double checkTime = seconds([&] {
            run(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"), QStringLiteral("openssl dgst -sha256 < \"$0\""), inputs.archive });
        });
        const QString plainCopy = root.filePath(QStringLiteral("plain-copy"));
        const double copyTime = seconds([&] { run(QStringLiteral("cp"), { inputs.archive, plainCopy }); });
        QFile::remove(plainCopy);
        if (round == 0)
            continue;
        runs << runTime;
        checks << checkTime;
        copies << copyTime;
        extra << usedWhileRunning - before;
        out << QStringLiteral("round %1: run %2 s, check alone %3 s, plain cp %4 s, copies took %5 MiB\n")
                   .arg(round)
                   .arg(runTime, 0, 'f', 2)
                   .arg(checkTime, 0, 'f', 2)
                   .arg(copyTime, 0, 'f', 2)
                   .arg(double(usedWhileRunning - before) / (1 << 20), 0, 'f', 0);
        out.flush();
    }
    std::sort(extra.begin(), extra.end());
    out << QStringLiteral("median of %1 rounds, %2 MiB archive: privileged run until install.sh has run %3 s; "
                          "the check alone %4 s (ratio %5); plain cp %6 s; disk taken by the copies %7 MiB\n")
               .arg(rounds)
               .arg(mebibytes)
               .arg(median(runs), 0, 'f', 2)
               .arg(median(checks), 0, 'f', 2)
               .arg(median(runs) / median(checks), 0, 'f', 2)
               .arg(median(copies), 0, 'f', 2)
               .arg(double(extra.at(extra.size() / 2)) / (1 << 20), 0, 'f', 0);
    return 0;
}
