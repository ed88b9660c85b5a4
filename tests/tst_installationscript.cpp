#include "install/installationscript.h"
#include "install/privilegedscript.h"
#include "support/otheruser.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(InstallationInputs)

namespace {

InstallationInputs fresh()
{
    InstallationInputs inputs;
    inputs.installScript = QStringLiteral("/p/install.sh");
    inputs.archive = QStringLiteral("/p/offline.tbz2");
    inputs.hash = QStringLiteral("0");
    inputs.metaDataFile = QStringLiteral("/p/offline.json");
    inputs.uninstallScript = QStringLiteral("/p/uninstall.sh");
    inputs.upgradeScript = QStringLiteral("/p/upgrade.sh");
    return inputs;
}

InstallationInputs existing(bool keep, bool withUpgrade, bool withUninstall)
{
    InstallationInputs inputs = fresh();
    inputs.existingInstallation = true;
    inputs.keepConfiguration = keep;
    if (!withUpgrade)
        inputs.upgradeScript.clear();
    if (!withUninstall)
        inputs.uninstallScript.clear();
    return inputs;
}

const QString mainCommand
    = QStringLiteral(R"("/p/install.sh" "/p/offline.tbz2" "0" "/p/offline.json" "/p/uninstall.sh")");
const QString mainWithoutUninstall
    = QStringLiteral(R"("/p/install.sh" "/p/offline.tbz2" "0" "/p/offline.json" "/dev/null")");

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The payload's files and the root folder of a run of the privileged script by
// /bin/sh as the current user, all below a folder of the test's: a fake root
// folder stands for root's, and a process of the test's for the installer.
// The payload's scripts record their arguments and what they read in that
// folder.
class ScriptRun
{
public:
    explicit ScriptRun(const QString &payloadName = QStringLiteral("payload"))
    {
        installer.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        folder.parent = base.filePath(QStringLiteral("root"));
        folder.parentOwner = ::geteuid();
        folder.logReader = ::geteuid();
        folder.installer = installer.processId();
        const QString payload = base.filePath(payloadName);
        valid = base.isValid() && installer.waitForStarted() && QDir().mkpath(payload);
        inputs.installScript = payload + QStringLiteral("/install.sh");
        inputs.archive = payload + QStringLiteral("/offline.tbz2");
        inputs.hash = QStringLiteral("0");
        inputs.metaDataFile = payload + QStringLiteral("/offline.json");
        inputs.uninstallScript = payload + QStringLiteral("/uninstall.sh");
        inputs.upgradeScript = payload + QStringLiteral("/upgrade.sh");
        valid = valid && writeInput(inputs.archive, "the archive's bytes \x01\xff")
            && writeInput(inputs.metaDataFile, "{\"name\": \"Tessaline SE\"}\n");
        const QString record = QStringLiteral("'") + base.path() + QStringLiteral("/");
        for (const QString &name :
             { QStringLiteral("install.sh"), QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") }) {
            QByteArray text = "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > " + QFile::encodeName(record + name)
                + "'\necho '" + name.toUtf8() + ": ran'\n";
            if (name == QLatin1String("install.sh"))
                text += "cat \"$1\" > " + QFile::encodeName(record) + "archive-seen'\ncat \"$3\" > "
                    + QFile::encodeName(record) + "meta-data-seen'\necho '*** FINISHED ***'\n";
            valid = valid && writeInput(payload + QLatin1Char('/') + name, text)
                && QFile::setPermissions(payload + QLatin1Char('/') + name, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~ScriptRun()
    {
        installer.kill();
        installer.waitForFinished();
        // The keeper may be removing root's folder at the same moment, which
        // fails a removal that meets it: tried again until all has gone. A
        // destructor has no test to fail; a folder left shows in the next run.
        if (!QTest::qWaitFor([this] { return base.remove(); }, 5000))
            qWarning("%s could not be removed", qPrintable(base.path()));
    }

    // Writes an input and records its digest and size.
    bool writeInput(const QString &path, const QByteArray &bytes)
    {
        inputs.authorised.insert(path, { sha256(bytes), qint64(bytes.size()) });
        return writeFile(path, bytes);
    }

    // Runs the script as /bin/sh -c would, from the test's folder; its exit
    // status, or -1 when it did not end within two minutes (it hangs).
    int run(const QString &script)
    {
        QProcess shell;
        shell.setWorkingDirectory(base.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script });
        if (!shell.waitForFinished(120000)) {
            shell.kill();
            shell.waitForFinished();
            return -1;
        }
        output = shell.readAll();
        return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    }
    int run() { return run(privilegedScript(inputs, folder).command); }

    // Root's program with these tools found first in its PATH: a tool of the
    // test's that stands in for the system's, or for nothing at all.
    int runWithTools(const QString &tools)
    {
        QString script = privilegedScript(inputs, folder).command;
        const QString path = QStringLiteral("\nPATH=/usr/bin:");
        if (!script.contains(path))
            return -2;
        script.replace(path, QStringLiteral("\nPATH=") + tools + QStringLiteral(":/usr/bin:"));
        return run(script);
    }

    // What root left in its folder of the run, hidden files included.
    QStringList runFolderEntries() const
    {
        QStringList entries
            = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        entries.sort();
        return entries;
    }

    // The arguments a payload script was called with, its own path first.
    QStringList call(const QString &script) const
    {
        const QByteArray bytes = readFile(base.filePath(script));
        QStringList fields;
        for (const QByteArray &field : bytes.split('\0'))
            fields << QFile::decodeName(field);
        fields.removeLast(); // each field ends with a zero byte
        return fields;
    }
    QByteArray log() const { return readFile(folder.rawLogPath()); }

    QTemporaryDir base;
    QProcess installer; // ended, the root folder goes
    RootFolder folder;
    InstallationInputs inputs;
    QByteArray output; // what the shell wrote on its standard output and error
    bool valid = false;
};

struct Mode
{
    uid_t owner;
    mode_t mode; // permission bits only
    bool folder;
};

Mode modeOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return { uid_t(-1), 0, false };
    return { status.st_uid, status.st_mode & 07777, S_ISDIR(status.st_mode) };
}

// A process's start time as the kernel counts it: the 22nd field of its stat,
// counted after the last ')', which ends its name.
QByteArray startTime(qint64 processId)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(processId));
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
}

// Whether a child of the process runs the program `name` now.
bool hasChildRunning(qint64 processId, const QByteArray &name)
{
    const QByteArray children = readFile(QStringLiteral("/proc/%1/task/%1/children").arg(processId));
    for (const QByteArray &child : children.split(' ')) {
        if (!child.isEmpty() && readFile(QStringLiteral("/proc/%1/comm").arg(child.toLongLong())).trimmed() == name)
            return true;
    }
    return false;
}

bool exists(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Texts that a shell would take apart or expand if a field were not quoted
// right, one row each, for a table whose one column holds them.
void addShellHostileRows()
{
    QTest::addRow("double quotes") << QStringLiteral(R"(a"b"")");
    QTest::addRow("command substitution") << QStringLiteral("$(touch pwned)${HOME}$HOME");
    QTest::addRow("backquotes") << QStringLiteral("`touch pwned`");
    QTest::addRow("backslashes") << QStringLiteral(R"(\ \\ \" \$ \n\)");
    QTest::addRow("single quotes and history") << QStringLiteral("it's !! !$");
    QTest::addRow("placeholders") << QStringLiteral("%1 %2 %%1");
    QTest::addRow("line feed and tab") << QStringLiteral("a\nb\tc");
    QTest::addRow("globs and operators") << QStringLiteral("* ? [a] ; | & > < ~");
    QTest::addRow("non-ASCII") << QStringLiteral("Größe «aevt» 日本");
}

} // namespace

class TestInstallationScript : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void shellReadsFieldsBack_data();
    void shellReadsFieldsBack();

    // The privileged script.
    void privilegedScriptSteps();
    void privilegedScriptNeedsEveryDigest();
    void commandCarriesSizes_data();
    void commandCarriesSizes();
    void runsOnlyCopies_data();
    void runsOnlyCopies();
    void changedInputStopsTheRun_data();
    void changedInputStopsTheRun();
    void copyTakesNoMoreThanItsSize_data();
    void copyTakesNoMoreThanItsSize();
    void sourceSwappedWhileRootCopies_data();
    void sourceSwappedWhileRootCopies();
    void fieldsReachThePayload_data();
    void fieldsReachThePayload();
    void unsafeParentRunsNothing_data();
    void unsafeParentRunsNothing();
    void folderGoesWithTheInstaller();
    void earlierRunsGo();
    void logIsTheReadersAlone();
    void logGrantFails();
};

void TestInstallationScript::commands_data()
{
    QTest::addColumn<InstallationInputs>("inputs");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("fresh machine") << fresh() << QStringList { mainCommand };
    QTest::addRow("erase, uninstall first")
        << existing(false, true, true) << QStringList { QStringLiteral(R"("/p/uninstall.sh")"), mainCommand };
    QTest::addRow("erase, no uninstall script") << existing(false, true, false) << QStringList { mainWithoutUninstall };
    QTest::addRow("keep, upgrade first") << existing(true, true, true)
                                         << QStringList { QStringLiteral(R"("/p/upgrade.sh")"), mainCommand };
    QTest::addRow("keep, no upgrade: uninstall first")
        << existing(true, false, true) << QStringList { QStringLiteral(R"("/p/uninstall.sh")"), mainCommand };
    QTest::addRow("keep, neither script") << existing(true, false, false) << QStringList { mainWithoutUninstall };

    InstallationInputs online = fresh();
    online.installScript = QStringLiteral("/tmp/i.XYZ");
    online.archive = QStringLiteral("/tmp/a.XYZ");
    online.hash = QString();
    online.metaDataFile.clear();
    online.uninstallScript.clear();
    QTest::addRow("empty hash, no meta data, no uninstall")
        << online << QStringList { QStringLiteral(R"("/tmp/i.XYZ" "/tmp/a.XYZ" "" "/dev/null" "/dev/null")") };

    InstallationInputs hostile = fresh();
    hostile.hash = QStringLiteral(R"($(reboot) `id` "q" \n %1)");
    hostile.archive = QStringLiteral("/p/%1 %2.tbz2");
    QTest::addRow("markup of the shell and placeholders")
        << hostile
        << QStringList { QStringLiteral(
               R"("/p/install.sh" "/p/%1 %2.tbz2" "\$(reboot) \`id\` \"q\" \\n %1" "/p/offline.json" "/p/uninstall.sh")") };
}

void TestInstallationScript::commands()
{
    QFETCH(InstallationInputs, inputs);
    QFETCH(QStringList, expected);
    QCOMPARE(installationCommands(inputs), expected);
}

void TestInstallationScript::shellReadsFieldsBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addRow("plain path") << QStringLiteral("/Applications/Tessaline Installer.app/offline.tbz2");
    addShellHostileRows();
    QTest::addRow("empty") << QString();
    // No argument can hold one, nor can the command.
    QTest::addRow("zero bytes") << QString::fromUtf8("a\0b\0", 4);
}

// The command lines, run by /bin/sh -c as the privileged script runs them,
// against a stub that records its arguments, must hand every field over byte
// for byte and expand nothing.
void TestInstallationScript::shellReadsFieldsBack()
{
    QFETCH(QString, field);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stub = dir.filePath(QStringLiteral("install.sh"));
    QVERIFY(writeExecutable(stub, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/args\"\n"));

    InstallationInputs inputs = fresh();
    inputs.installScript = stub;
    inputs.archive = field;
    inputs.hash = field;
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"), installationCommands(inputs).join(QLatin1Char('\n')) });
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);

    QFile args(dir.filePath(QStringLiteral("args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QByteArray f = field.toLocal8Bit();
    f.replace(QByteArray(1, '\0'), QByteArray());
    QCOMPARE(args.readAll(),
             f + '\0' + f + '\0' + QByteArray("/p/offline.json") + '\0' + QByteArray("/p/uninstall.sh") + '\0');
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

// The command's text: every value the installer chose quoted, each input taken
// with its digest before anything runs, then the scripts from the copies only.
void TestInstallationScript::privilegedScriptSteps()
{
    RootFolder folder;
    folder.parent = QStringLiteral("/var/lib/tessaline-installer");
    folder.name = QStringLiteral("tessaline-run.Ab12");
    folder.parentOwner = 0;
    folder.logReader = 501;
    folder.installer = 4711;
    InstallationInputs inputs = existing(true, true, true);
    const QString resources = QStringLiteral("/Applications/Tessaline \"$SE\".app/Contents/Resources/");
    for (QString *path : { &inputs.installScript, &inputs.archive, &inputs.metaDataFile, &inputs.uninstallScript,
                           &inputs.upgradeScript }) {
        path->replace(QStringLiteral("/p/"), resources);
        inputs.authorised.insert(*path, { sha256(path->toUtf8()).toUpper(), path->size() });
    }
    inputs.hash = QStringLiteral("`reboot`");
    const QString script = privilegedScript(inputs, folder).command;

    const QString run = QStringLiteral("/var/lib/tessaline-installer/tessaline-run.Ab12");
    QVERIFY(script.contains(QStringLiteral("\nparent=\"/var/lib/tessaline-installer\"\n"
                                           "run=\"%1\"\n"
                                           "copies=\"%1/copies\"\n"
                                           "archive=\"%1/archive\"\n"
                                           "log=\"%1/.tessaline_installer.4711\"\n"
                                           "owner=0\n"
                                           "reader=501\n"
                                           "installer=4711\n")
                                .arg(run)));
    const QString source = QStringLiteral("\"/Applications/Tessaline \\\"\\$SE\\\".app/Contents/Resources/");
    const auto take = [&](const QString &name, const QString &copy, const QString &path) -> QString {
        return QStringLiteral("take ") + source + name + QStringLiteral("\" \"") + run + copy + QStringLiteral("\" ")
            + QString::fromLatin1(sha256(path.toUtf8())) + QLatin1Char(' ') + QString::number(path.size())
            + QLatin1Char('\n');
    };
    const QString steps = take(QStringLiteral("install.sh"), QStringLiteral("/copies/install.sh"), inputs.installScript)
        + take(QStringLiteral("offline.tbz2"), QStringLiteral("/archive"), inputs.archive)
        + take(QStringLiteral("offline.json"), QStringLiteral("/copies/meta.json"), inputs.metaDataFile)
        + take(QStringLiteral("uninstall.sh"), QStringLiteral("/copies/uninstall.sh"), inputs.uninstallScript)
        + take(QStringLiteral("upgrade.sh"), QStringLiteral("/copies/upgrade.sh"), inputs.upgradeScript)
        + QStringLiteral("chmod 0500 \"%1/copies/install.sh\"\n"
                         "chmod 0500 \"%1/copies/uninstall.sh\"\n"
                         "chmod 0500 \"%1/copies/upgrade.sh\"\n"
                         ": > \"%1/checked\"\n"
                         "umask 022\n"
                         "\"%1/copies/upgrade.sh\"\n"
                         "\"%1/copies/install.sh\" \"%1/archive\" \"\\`reboot\\`\" \"%1/copies/meta.json\" "
                         "\"%1/copies/uninstall.sh\"\n"
                         "umask 077\n"
                         "finish\n")
              .arg(run);
    QVERIFY2(script.endsWith(QLatin1Char('\n') + steps), qPrintable(script.right(steps.size() + 40)));
    // Nothing of the payload's is named before those lines.
    QVERIFY(!script.left(script.size() - steps.size()).contains(QLatin1String("Resources")));
}

void TestInstallationScript::privilegedScriptNeedsEveryDigest()
{
    InstallationInputs inputs = existing(false, true, true); // the upgrade script does not run
    for (const QString &path : { inputs.installScript, inputs.archive, inputs.metaDataFile, inputs.uninstallScript })
        inputs.authorised.insert(path, { sha256(path.toUtf8()), 100 });
    const RootFolder folder;
    const PrivilegedScript whole = privilegedScript(inputs, folder);
    QVERIFY(whole);
    QCOMPARE(whole.undescribedInput, QString());

    // Each names the input that has no digest to check it by.
    InstallationInputs short_ = inputs;
    short_.authorised[inputs.archive].sha256.chop(1);
    InstallationInputs notHex = inputs;
    notHex.authorised[inputs.metaDataFile].sha256.replace(0, 1, "g");
    InstallationInputs missing = inputs;
    missing.authorised.remove(inputs.uninstallScript);
    for (const auto &undescribed : { qMakePair(short_, inputs.archive), qMakePair(notHex, inputs.metaDataFile),
                                     qMakePair(missing, inputs.uninstallScript) }) {
        const PrivilegedScript none = privilegedScript(undescribed.first, folder);
        QVERIFY(!none);
        QCOMPARE(none.command, QString());
        QCOMPARE(none.undescribedInput, undescribed.second);
    }
}

void TestInstallationScript::commandCarriesSizes_data()
{
    QTest::addColumn<qint64>("size"); // the archive's
    QTest::addColumn<QString>("field"); // in its take line; empty when there is no command

    QTest::addRow("empty") << qint64(0) << QStringLiteral("0");
    QTest::addRow("one byte") << qint64(1) << QStringLiteral("1");
    QTest::addRow("past 4 GiB") << qint64(5000000000) << QStringLiteral("5000000000");
    QTest::addRow("largest a signed manifest gives") << qint64(9007199254740992) << QStringLiteral("9007199254740992");
    QTest::addRow("none") << qint64(-1) << QString();
    // The shell counts one byte past it.
    QTest::addRow("largest number") << std::numeric_limits<qint64>::max() << QString();
}

// Each input is taken with its size beside its digest; without a size that the
// copy can be bounded by, there is no command.
void TestInstallationScript::commandCarriesSizes()
{
    QFETCH(qint64, size);
    QFETCH(QString, field);

    InstallationInputs inputs = fresh();
    for (const QString &path : { inputs.installScript, inputs.archive, inputs.metaDataFile, inputs.uninstallScript })
        inputs.authorised.insert(path, { sha256(path.toUtf8()), 7 });
    inputs.authorised[inputs.archive].size = size;
    RootFolder folder;
    folder.parent = QStringLiteral("/r");
    folder.name = QStringLiteral("tessaline-run.x");
    const PrivilegedScript result = privilegedScript(inputs, folder);
    const QString script = result.command;
    if (field.isEmpty()) {
        QCOMPARE(script, QString());
        QCOMPARE(result.undescribedInput, inputs.archive);
        return;
    }
    const QString take = QStringLiteral("\ntake \"/p/offline.tbz2\" \"/r/tessaline-run.x/archive\" %1 %2\n")
                             .arg(QString::fromLatin1(sha256("/p/offline.tbz2")), field);
    QVERIFY2(script.contains(take), qPrintable(script.right(1000)));
    QVERIFY(script.contains(QStringLiteral("take \"/p/install.sh\" \"/r/tessaline-run.x/copies/install.sh\" %1 7\n")
                                .arg(QString::fromLatin1(sha256("/p/install.sh")))));
}

void TestInstallationScript::runsOnlyCopies_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("first"); // the script run ahead, if any
    QTest::addColumn<bool>("openssl"); // the digests' tool where there is one; sha256sum otherwise

    QTest::addRow("fresh") << false << false << QString() << true;
    QTest::addRow("existing, erase") << true << false << QStringLiteral("uninstall.sh") << true;
    QTest::addRow("existing, keep") << true << true << QStringLiteral("upgrade.sh") << true;
    QTest::addRow("existing, keep, without openssl") << true << true << QStringLiteral("upgrade.sh") << false;
}

// The payload's scripts run from root's folder and read only copies there; the
// copies go when the run ends, the archive's name emptied, and the log stays
// for its reader.
void TestInstallationScript::runsOnlyCopies()
{
    QFETCH(bool, existing);
    QFETCH(bool, keep);
    QFETCH(QString, first);
    QFETCH(bool, openssl);

    ScriptRun run;
    QVERIFY(run.valid);
    run.inputs.existingInstallation = existing;
    run.inputs.keepConfiguration = keep;
    QString script = privilegedScript(run.inputs, run.folder).command;
    if (!openssl) {
        const QString lookUp = QStringLiteral("command -v openssl");
        QVERIFY(script.contains(lookUp));
        script.replace(lookUp, QStringLiteral("command -v no-such-program"));
    }
    QCOMPARE(run.run(script), 0);

    const RootFolder &folder = run.folder;
    QByteArray log;
    if (!first.isEmpty()) {
        const RunInput input
            = first == QLatin1String("upgrade.sh") ? RunInput::UpgradeScript : RunInput::UninstallScript;
        QCOMPARE(run.call(first), QStringList { folder.copyPath(input) });
        log += first.toUtf8() + ": ran\n";
    }
    QCOMPARE(
        run.call(QStringLiteral("install.sh")),
        QStringList({ folder.copyPath(RunInput::InstallScript), folder.copyPath(RunInput::Archive), QStringLiteral("0"),
                      folder.copyPath(RunInput::MetaData), folder.copyPath(RunInput::UninstallScript) }));
    QCOMPARE(readFile(run.base.filePath(QStringLiteral("archive-seen"))), readFile(run.inputs.archive));
    QCOMPARE(readFile(run.base.filePath(QStringLiteral("meta-data-seen"))), readFile(run.inputs.metaDataFile));
    QCOMPARE(run.log(), log + "install.sh: ran\n*** FINISHED ***\n");

    QVERIFY(!exists(folder.copiesPath()));
    QVERIFY(exists(folder.checkedPath()));
    QVERIFY(exists(folder.copyPath(RunInput::Archive)));
    QCOMPARE(QFileInfo(folder.copyPath(RunInput::Archive)).size(), 0);
    const Mode parent = modeOf(folder.parent);
    QVERIFY(parent.folder);
    QCOMPARE(parent.mode, mode_t(0755));
    const Mode runFolder = modeOf(folder.path());
    QVERIFY(runFolder.folder);
    QCOMPARE(runFolder.mode, mode_t(0711));
    const Mode rawLog = modeOf(folder.rawLogPath());
    QCOMPARE(rawLog.owner, folder.logReader);
    QCOMPARE(rawLog.mode, mode_t(0400));
    QCOMPARE(modeOf(folder.path() + QStringLiteral("/keeper")).mode, mode_t(0600));
    // What the payload makes is everyone's to read, as any installed file.
    QCOMPARE(modeOf(run.base.filePath(QStringLiteral("install.sh"))).mode, mode_t(0644));
}

void TestInstallationScript::changedInputStopsTheRun_data()
{
    QTest::addColumn<int>("input"); // RunInput
    QTest::addColumn<QString>("change"); // to the file, after its digest was taken
    QTest::addColumn<QString>("reason");

    const QString differs = QStringLiteral("is not the file that was authorised.");
    QTest::addRow("installation script rewritten") << int(RunInput::InstallScript) << "rewrite" << differs;
    QTest::addRow("archive rewritten") << int(RunInput::Archive) << "rewrite" << differs;
    QTest::addRow("meta data file rewritten") << int(RunInput::MetaData) << "rewrite" << differs;
    QTest::addRow("uninstallation script rewritten") << int(RunInput::UninstallScript) << "rewrite" << differs;
    QTest::addRow("upgrade script rewritten") << int(RunInput::UpgradeScript) << "rewrite" << differs;
    // The same bytes behind a link: a link is never followed.
    QTest::addRow("archive behind a link") << int(RunInput::Archive) << "link" << differs;
    // Never opened: reading it would wait for a writer for ever.
    QTest::addRow("archive a FIFO") << int(RunInput::Archive) << "fifo" << differs;
    QTest::addRow("installation script gone")
        << int(RunInput::InstallScript) << "remove" << QStringLiteral("could not be copied.");
}

// An input that is not what was authorised ends the run before any script has
// started: the log says which file, and ends with the abort marker.
void TestInstallationScript::changedInputStopsTheRun()
{
    QFETCH(int, input);
    QFETCH(QString, change);
    QFETCH(QString, reason);

    ScriptRun run;
    QVERIFY(run.valid);
    // Both the upgrade script (kept) and the uninstallation script (passed on)
    // are read.
    run.inputs.existingInstallation = true;
    run.inputs.keepConfiguration = true;
    const QList<QPair<RunInput, QString>> files = runInputFiles(run.inputs);
    const auto file
        = std::find_if(files.begin(), files.end(), [input](const auto &file) { return file.first == RunInput(input); });
    QVERIFY(file != files.end());
    const QString path = file->second;
    const QByteArray bytes = readFile(path);
    const QByteArray path8 = QFile::encodeName(path);
    if (change == QLatin1String("rewrite")) {
        QVERIFY(writeFile(path, "#!/bin/sh\ntouch pwned\n"));
    } else {
        QVERIFY(QFile::remove(path));
        if (change == QLatin1String("link")) {
            QVERIFY(writeFile(run.base.filePath(QStringLiteral("same")), bytes));
            QVERIFY(QFile::link(run.base.filePath(QStringLiteral("same")), path));
        } else if (change == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path8.constData(), 0600), 0);
        }
    }

    QCOMPARE(run.run(), 0);
    const QByteArray expected = "Nothing was installed: " + path8 + ' ' + reason.toUtf8() + "\n*** ABORTED ***\n";
    QVERIFY2(run.log().endsWith(expected), run.log().constData());
    for (const QString &script :
         { QStringLiteral("install.sh"), QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") })
        QVERIFY(!exists(run.base.filePath(script)));
    QVERIFY(!exists(run.base.filePath(QStringLiteral("pwned"))));
    QVERIFY(!exists(run.folder.copiesPath()));
    QVERIFY(!exists(run.folder.checkedPath()));
}

void TestInstallationScript::copyTakesNoMoreThanItsSize_data()
{
    QTest::addColumn<int>("input"); // RunInput
    QTest::addColumn<int>("size"); // of the archive, authorised
    QTest::addColumn<QString>("change"); // after the digests were taken; "" for none

    const int large = 2 << 20; // cloned where the file system can
    QTest::addRow("installation script grown") << int(RunInput::InstallScript) << 100 << "grow";
    QTest::addRow("archive grown") << int(RunInput::Archive) << 100 << "grow";
    QTest::addRow("large archive grown") << int(RunInput::Archive) << large << "grow";
    QTest::addRow("large archive, other bytes of its size") << int(RunInput::Archive) << large << "same size";
    QTest::addRow("large archive cut short") << int(RunInput::Archive) << large << "cut";
    QTest::addRow("large archive as authorised") << int(RunInput::Archive) << large << QString();
}

// The shell and what it starts may write no file larger than 4 MiB here, and
// an input grows by 16 MiB once its size and digest were taken: a copy of all
// of it is cut off by the limit. The copy takes the size and a byte, and that
// byte is enough to stop the run.
void TestInstallationScript::copyTakesNoMoreThanItsSize()
{
    QFETCH(int, input);
    QFETCH(int, size);
    QFETCH(QString, change);

    ScriptRun run;
    QVERIFY(run.valid);
    QByteArray archive(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        archive[i] = char(i * 7 + i / 251);
    QVERIFY(run.writeInput(run.inputs.archive, archive));
    const QString path = RunInput(input) == RunInput::Archive ? run.inputs.archive : run.inputs.installScript;
    if (change == QLatin1String("grow")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(QByteArray(16 << 20, '\xff')), qint64(16 << 20));
    } else if (change == QLatin1String("same size")) {
        archive[size / 2] = char(~archive.at(size / 2));
        QVERIFY(writeFile(path, archive));
    } else if (change == QLatin1String("cut")) {
        QVERIFY(writeFile(path, archive.left(size - 1)));
    }

    // dash counts the limit in blocks of 512 bytes.
    QCOMPARE(run.run(QStringLiteral("ulimit -f 8192\n") + privilegedScript(run.inputs, run.folder).command), 0);
    if (change.isEmpty()) {
        QVERIFY2(run.log().endsWith("install.sh: ran\n*** FINISHED ***\n"), run.log().constData());
        QCOMPARE(readFile(run.base.filePath(QStringLiteral("archive-seen"))), archive);
    } else {
        const QByteArray expected
            = "Nothing was installed: " + QFile::encodeName(path) + " is not the file that was authorised.\n";
        QVERIFY2(run.log().endsWith(QByteArray(expected + "*** ABORTED ***\n")), run.log().constData());
        QVERIFY(!exists(run.base.filePath(QStringLiteral("install.sh"))));
    }
    QVERIFY(!exists(run.folder.copiesPath()));
    QCOMPARE(QFileInfo(run.folder.copyPath(RunInput::Archive)).size(), 0);
}

namespace {

// A tool of the test's in root's PATH, in place of the system's `name`: the
// first time root runs it naming `source`, it does `swap` to the source as the
// installing user's process would in that instant, before or after the real
// tool runs, or instead of it, failing as a hard link across file systems
// does. Otherwise it is the system's tool.
// An XFS that clones files (reflink=1), loop-mounted on a folder of the
// test's for as long as the object lives: the test's mount namespace must be
// its own (tests/services/private-tmp-run.sh, as root).
class XfsMount
{
public:
    XfsMount()
    {
        const QString image = folder.filePath(QStringLiteral("xfs.img"));
        mountPoint = folder.filePath(QStringLiteral("xfs"));
        QFile file(image);
        mounted = QDir().mkpath(mountPoint) && file.open(QIODevice::WriteOnly) && file.resize(qint64(300) << 20)
            && QProcess::execute(QStringLiteral("mkfs.xfs"),
                                 { QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("reflink=1"), image })
                == 0
            && QProcess::execute(QStringLiteral("mount"),
                                 { QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint })
                == 0;
    }
    ~XfsMount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { mountPoint });
    }
    QTemporaryDir folder;
    QString mountPoint;
    bool mounted = false;
};

// Whether the test runs where it may mount file systems of its own.
bool inMountNamespaceOfItsOwn()
{
    return ::geteuid() == 0 && qEnvironmentVariableIsSet("INSTALLER_PRIVATE_TMP");
}

bool writeSwappingTool(const QString &folder, const QString &name, const QString &source, const QString &when,
                       const QString &swap)
{
    const QString text
        = QStringLiteral("#!/bin/sh\n"
                         "for tool in /usr/bin/%1 /bin/%1; do [ -x \"$tool\" ] && break; done\n"
                         "for arg; do\n"
                         "    [ \"$arg\" = %2 ] && mkdir %3/swapped 2> /dev/null || continue\n"
                         "    [ %4 = after ] || { %5; }\n"
                         "    [ %4 = instead ] && exit 1\n"
                         "    \"$tool\" \"$@\"; status=$?\n"
                         "    [ %4 = before ] || { %5; }\n"
                         "    exit \"$status\"\n"
                         "done\n"
                         "if [ %1 = cp ]; then \"$tool\" \"$@\"; status=$?; echo \"$status\" >> %3/cp.log; "
                         "exit \"$status\"; fi\n"
                         "exec \"$tool\" \"$@\"\n")
              .arg(name, shellQuoted(source), shellQuoted(folder), when, swap);
    const QString path = folder + QLatin1Char('/') + name;
    return writeFile(path, text.toUtf8()) && QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}

} // namespace

void TestInstallationScript::sourceSwappedWhileRootCopies_data()
{
    QTest::addColumn<QString>("when"); // the swap, about root's last look at the source by find or ln
    QTest::addColumn<QString>("swap"); // what the installing user's process puts at the source
    QTest::addColumn<QByteArray>("reason"); // of the stop; empty when the run goes on with the authorised file
    QTest::addColumn<bool>("clones"); // the run's files lie on an XFS that clones them

    // A tree of folders, each of them root would make anew in a recursive copy.
    const QString tree
        = QStringLiteral("mv \"$arg\" \"$arg.moved\" && mkdir \"$arg\" && (cd \"$arg\" && mkdir $(seq 1 300))");
    const QString fifo = QStringLiteral("mv \"$arg\" \"$arg.moved\" && mkfifo \"$arg\"");
    const QString link = QStringLiteral("mv \"$arg\" \"$arg.moved\" && ln -s \"$arg.moved\" \"$arg\"");
    const QByteArray differs = "is not the file that was authorised.";
    const QByteArray uncopied = "could not be copied.";
    for (const bool clones : { false, true }) {
        const char *on = clones ? ", on XFS" : "";
        // Root's name for the file holds the file that was there: the run goes on.
        QTest::addRow("folder tree after root's last look%s", on) << "after" << tree << QByteArray() << clones;
        // Where root can give it no name of its own (another file system), it
        // reads the source itself: a folder does not read.
        QTest::addRow("folder tree, read across file systems%s", on) << "instead" << tree << uncopied << clones;
        QTest::addRow("folder tree before root's last look%s", on) << "before" << tree << uncopied << clones;
        // A FIFO is never opened in a way that waits for its writer.
        QTest::addRow("FIFO before root names it%s", on) << "before" << fifo << differs << clones;
        QTest::addRow("FIFO, read across file systems%s", on) << "instead" << fifo << differs << clones;
        // The same bytes behind a link: a link is never followed.
        QTest::addRow("link before root names it%s", on) << "before" << link << uncopied << clones;
        QTest::addRow("link, read across file systems%s", on) << "instead" << link << uncopied << clones;
    }
    // Nothing swapped: the archive is cloned, or copied where the file
    // system cannot clone.
    QTest::addRow("nothing swapped") << "never" << QStringLiteral(":") << QByteArray() << false;
    QTest::addRow("nothing swapped, on XFS") << "never" << QStringLiteral(":") << QByteArray() << true;
}

// The installing user's process puts something else at the archive's name in
// the instant around root's last look at it, before root copies it (large
// enough to be cloned where the file system can). Root used to copy a folder
// tree put there whole, recursively, and the tree stayed in its folder after
// the run had stopped. Now root makes one regular file of the authorised size
// or nothing: a run that stops leaves only its log and keeper, and one that
// goes on has read the file that was authorised.
void TestInstallationScript::sourceSwappedWhileRootCopies()
{
    QFETCH(QString, when);
    QFETCH(QString, swap);
    QFETCH(QByteArray, reason);
    QFETCH(bool, clones);

    std::unique_ptr<XfsMount> xfs;
    if (clones) {
        if (!inMountNamespaceOfItsOwn())
            QSKIP("mounts an XFS: as root through tests/services/private-tmp-run.sh (ctest's installationscript-xfs)");
        xfs = std::make_unique<XfsMount>();
        QVERIFY(xfs->mounted);
        qputenv("TMPDIR", QFile::encodeName(xfs->mountPoint));
    }
    auto tmpdir = qScopeGuard([] { qunsetenv("TMPDIR"); });
    auto run = std::make_unique<ScriptRun>();
    QVERIFY(run->valid);
    QCOMPARE(QFileInfo(run->base.path()).path(), clones ? xfs->mountPoint : QDir::tempPath());
    QByteArray archive(2 << 20, Qt::Uninitialized);
    for (int i = 0; i < archive.size(); ++i)
        archive[i] = char(i * 7 + i / 251);
    QVERIFY(run->writeInput(run->inputs.archive, archive));
    const QString tools = run->base.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    for (const QString &tool : { QStringLiteral("find"), QStringLiteral("ln"), QStringLiteral("cp") })
        QVERIFY(writeSwappingTool(tools, tool, run->inputs.archive, when, swap));

    QCOMPARE(run->runWithTools(tools), 0);
    QVERIFY2(when == QLatin1String("never") || exists(tools + QStringLiteral("/swapped")),
             "root never looked at the source");
    // Every clone root tried, and whether it was made.
    const QByteArray clonesTried = readFile(tools + QStringLiteral("/cp.log"));
    const QString rawLog = run->folder.rawLogPath().section(QLatin1Char('/'), -1);
    if (reason.isEmpty()) {
        QVERIFY2(run->log().endsWith("install.sh: ran\n*** FINISHED ***\n"), run->log().constData());
        QCOMPARE(readFile(run->base.filePath(QStringLiteral("archive-seen"))), archive);
        QCOMPARE(
            run->runFolderEntries(),
            QStringList({ rawLog, QStringLiteral("archive"), QStringLiteral("checked"), QStringLiteral("keeper") }));
        QCOMPARE(QFileInfo(run->folder.copyPath(RunInput::Archive)).size(), 0);
        // Cloned (cp --reflink=always made it) where the file system can.
        if (clones)
            QCOMPARE(clonesTried, QByteArray("0\n"));
    } else {
        const QByteArray expected
            = "Nothing was installed: " + QFile::encodeName(run->inputs.archive) + ' ' + reason + "\n*** ABORTED ***\n";
        QVERIFY2(run->log().endsWith(expected), run->log().constData());
        QVERIFY(!exists(run->base.filePath(QStringLiteral("install.sh"))));
        // Nothing of what root copied or made for its copies is left.
        QCOMPARE(run->runFolderEntries(), QStringList({ rawLog, QStringLiteral("keeper") }));
    }
}

void TestInstallationScript::fieldsReachThePayload_data()
{
    QTest::addColumn<QString>("text"); // in the payload's folder, root's folder's parent and the hash

    QTest::addRow("blanks") << QStringLiteral("Tessaline Installer.app");
    addShellHostileRows();
}

// Every path and the hash reach the shell and the payload as the same text, and
// nothing in them is expanded.
void TestInstallationScript::fieldsReachThePayload()
{
    QFETCH(QString, text);

    ScriptRun run(QStringLiteral("payload ") + text);
    QVERIFY(run.valid);
    run.folder.parent = run.base.filePath(QStringLiteral("root ") + text);
    run.inputs.hash = text;
    QCOMPARE(run.run(), 0);
    const RootFolder &folder = run.folder;
    QCOMPARE(run.call(QStringLiteral("install.sh")),
             QStringList({ folder.copyPath(RunInput::InstallScript), folder.copyPath(RunInput::Archive), text,
                           folder.copyPath(RunInput::MetaData), folder.copyPath(RunInput::UninstallScript) }));
    QVERIFY(!exists(run.base.filePath(QStringLiteral("pwned"))));
}

void TestInstallationScript::unsafeParentRunsNothing_data()
{
    QTest::addColumn<QString>("above"); // a folder made above root's parent, "" for none
    QTest::addColumn<int>("aboveMode");
    QTest::addColumn<int>("parentMode"); // of root's parent made beforehand, 0 for none
    QTest::addColumn<QString>("planted"); // what else is there beforehand
    QTest::addColumn<QByteArray>("reason");

    const QByteArray changeable = "may be changed by another user than root.";
    // Anyone may rename the parent away and make their own.
    QTest::addRow("a folder above that anyone may write") << "shared" << 0777 << 0 << QString() << changeable;
    QTest::addRow("the parent anyone may write") << QString() << 0 << 0777 << QString() << changeable;
    QTest::addRow("the parent the group may write") << QString() << 0 << 0775 << QString() << changeable;
    // Sticky is enough above: no one else may rename what is root's there.
    QTest::addRow("the parent sticky") << QString() << 0 << 01777 << QString() << changeable;
    QTest::addRow("the parent a link") << QString() << 0 << 0 << QStringLiteral("link") << changeable;
    QTest::addRow("the run's folder there already")
        << QString() << 0 << 0755 << QStringLiteral("run") << QByteArray("could not be made.");
}

// A parent that another user could change, or a run's folder that is there
// already, stops the run before anything is made or run.
void TestInstallationScript::unsafeParentRunsNothing()
{
    QFETCH(QString, above);
    QFETCH(int, aboveMode);
    QFETCH(int, parentMode);
    QFETCH(QString, planted);
    QFETCH(QByteArray, reason);

    ScriptRun run;
    QVERIFY(run.valid);
    if (!above.isEmpty()) {
        const QString folder = run.base.filePath(above);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(aboveMode)) == 0);
        run.folder.parent = folder + QStringLiteral("/root");
    }
    const QByteArray parent = QFile::encodeName(run.folder.parent);
    if (parentMode) {
        QVERIFY(QDir().mkpath(run.folder.parent));
        QCOMPARE(::chmod(parent.constData(), mode_t(parentMode)), 0);
    }
    if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(run.base.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(run.base.filePath(QStringLiteral("elsewhere")), run.folder.parent));
    } else if (planted == QLatin1String("run")) {
        QVERIFY(QDir().mkpath(run.folder.path()));
    }

    QCOMPARE(run.run(), 0);
    QVERIFY2(run.output.startsWith("Nothing was installed: "), run.output.constData());
    QVERIFY2(run.output.endsWith(QByteArray(' ' + reason + '\n')), run.output.constData());
    QVERIFY(!exists(run.base.filePath(QStringLiteral("install.sh"))));
    QVERIFY(!exists(run.folder.rawLogPath()));
    QVERIFY(!exists(run.folder.copiesPath()));
    if (planted != QLatin1String("run"))
        QVERIFY(!exists(run.folder.path()));
}

// The installer reads the log's end after the run has ended: the folder stays
// until the installer has gone, then goes.
void TestInstallationScript::folderGoesWithTheInstaller()
{
    ScriptRun run;
    QVERIFY(run.valid);
    QCOMPARE(run.run(), 0);
    // Its keeper sleeps between looks: asleep, it has looked once and found
    // the installer there.
    const qint64 keeper = readFile(run.folder.path() + QStringLiteral("/keeper")).split(' ').value(0).toLongLong();
    QVERIFY(keeper > 0);
    QVERIFY(QTest::qWaitFor([&] { return hasChildRunning(keeper, "sleep"); }, 30000));
    QVERIFY(exists(run.folder.rawLogPath()));
    run.installer.kill();
    QVERIFY(run.installer.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!exists(run.folder.path()), longWaitMs);
    QVERIFY(exists(run.folder.parent));
}

// The folders of earlier runs go at the next run once whatever was to remove
// them has gone (a run or its keeper that was killed), also when the kernel
// has given its process id to another process since; the others stay.
void TestInstallationScript::earlierRunsGo()
{
    ScriptRun run;
    QVERIFY(run.valid);
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted());
    const QByteArray endedId = QByteArray::number(qint64(ended.processId()));
    QVERIFY(ended.waitForFinished());
    const QString gone = run.folder.parent + QStringLiteral("/tessaline-run.gone");
    const QString going = run.folder.parent + QStringLiteral("/tessaline-run.going");
    const QString taken = run.folder.parent + QStringLiteral("/tessaline-run.taken");
    const QString starting = run.folder.parent + QStringLiteral("/tessaline-run.starting");
    const QString other = run.folder.parent + QStringLiteral("/something-else");
    for (const QString &folder : { gone, going, taken, starting, other })
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/copies")));
    QVERIFY(::chmod(QFile::encodeName(run.folder.parent).constData(), 0755) == 0);
    const QByteArray living = QByteArray::number(qint64(run.installer.processId()));
    const QByteArray since = startTime(run.installer.processId());
    QVERIFY(!since.isEmpty());
    QVERIFY(writeFile(gone + QStringLiteral("/keeper"), endedId + " 1\n"));
    QVERIFY(writeFile(going + QStringLiteral("/keeper"), living + ' ' + since + '\n'));
    // The living process started later than the one the keeper names.
    QVERIFY(
        writeFile(taken + QStringLiteral("/keeper"), living + ' ' + QByteArray::number(since.toLongLong() - 1) + '\n'));
    QVERIFY(writeFile(other + QStringLiteral("/keeper"), endedId + " 1\n"));

    QCOMPARE(run.run(), 0);
    QVERIFY(!exists(gone));
    QVERIFY(!exists(taken));
    QVERIFY(exists(going));
    QVERIFY(exists(starting)); // its script is about to write its keeper
    QVERIFY(exists(other));
    QVERIFY(exists(run.folder.rawLogPath()));
}

// The installer's user may read the log, but neither they nor anyone else but
// root may change it, allow themselves to, replace it (with a link, say,
// through which root would write) or put anything into the run's folder. Played as another user who is the log's
// reader; needs root, as the script does.
void TestInstallationScript::logIsTheReadersAlone()
{
    if (::geteuid() != 0)
        QSKIP("the script runs as root, the reader as another user");
    ScriptRun run;
    QVERIFY(run.valid);
    QCOMPARE(::chmod(QFile::encodeName(run.base.path()).constData(), 0755), 0);
    run.folder.parentOwner = 0;
    run.folder.logReader = OtherUser::id;
    QCOMPARE(run.run(), 0);
    const QByteArray log = run.log();
    QVERIFY(log.endsWith("*** FINISHED ***\n"));

    const QString attempts = QStringLiteral("cat %1 > /dev/null || exit 1\n"
                                            "ln -sf /etc/passwd %1 2> /dev/null && exit 2\n"
                                            "mv -f %1 %2/moved 2> /dev/null && exit 3\n"
                                            "rm -f %1 2> /dev/null; [ -f %1 ] || exit 4\n"
                                            "touch %2/planted 2> /dev/null && exit 5\n"
                                            "cat %3 > /dev/null 2>&1 && exit 6\n"
                                            "chmod u+w %1 2> /dev/null && exit 7\n"
                                            "truncate -s 0 %1 2> /dev/null && exit 8\n"
                                            "exit 0\n")
                                 .arg(shellQuoted(run.folder.rawLogPath()), shellQuoted(run.folder.path()),
                                      shellQuoted(run.folder.copyPath(RunInput::Archive)));
    QCOMPARE(OtherUser::run(attempts), 0);
    QCOMPARE(run.log(), log);
    QCOMPARE(modeOf(run.folder.path()).owner, uid_t(0));
    QCOMPARE(modeOf(run.folder.rawLogPath()).owner, uid_t(0));
}

// The log's grant to its reader fails (no setfacl that works, or a file system
// without ACLs): its reader could never read why the run stopped, so root
// writes the reason on the run's own output, which the installer shows, and
// removes what it made of the run's folder. Played with a setfacl of the
// test's that fails as such a file system does; needs root, as the grant does.
void TestInstallationScript::logGrantFails()
{
    if (::geteuid() != 0)
        QSKIP("the script runs as root, the reader is another user");
    ScriptRun run;
    QVERIFY(run.valid);
    run.folder.parentOwner = 0;
    run.folder.logReader = OtherUser::id;
    const QString tools = run.base.filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(writeFile(tools + QStringLiteral("/setfacl"),
                      "#!/bin/sh\necho \"setfacl: $3: Operation not supported\" >&2\nexit 1\n"));
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/setfacl"), QFile::ReadOwner | QFile::ExeOwner));

    QCOMPARE(run.runWithTools(tools), 0);
    QCOMPARE(run.output,
             "Nothing was installed: the log could not be made readable to its reader (setfacl: "
                 + QFile::encodeName(run.folder.rawLogPath()) + ": Operation not supported).\n");
    QVERIFY(!exists(run.folder.path()));
    QVERIFY(!exists(run.base.filePath(QStringLiteral("install.sh"))));
}

INSTALLER_TEST_MAIN(TestInstallationScript)
#include "tst_installationscript.moc"
