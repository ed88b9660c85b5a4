// Installation runs end to end: the real wizard runs a real payload as root
// through the real pkexec. Only the restart is recorded instead of made.
#include "app/installerapp.h"
#include "app/startupstate.h"
#include "install/installationoutcome.h"
#include "support/installrun.h"
#include "support/onlineroad.h"
#include "support/otheruser.h"
#include "support/testbundle.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testpayload.h"
#include "support/widgets/childwidget.h"
#include "support/widgets/messageboxanswerer.h"
#include "support/wizardwalk.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>

#include <grp.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace WizardWalk;

namespace {

const QString logCopy = QStringLiteral("/tmp/installer.log");
const QString htmlCopy = QStringLiteral("/tmp/installer.html");
const QString completed = QStringLiteral("Installation completed");
const QString failed = QStringLiteral("Installation failed!");
const QString sharedText
    = QStringLiteral("The installation cannot run: other users can change the temporary folders (%1). Set TMPDIR "
                     "to a folder that only you can change and start the installer again.");
const QString changeableText
    = QStringLiteral("The installation cannot run: %1 may be changed by another user. Move the installer to a folder "
                     "that only you can change and start it again.");

// Removes whatever is at the path, a link itself rather than its target.
void removeEntry(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// What is at each path, links not followed and FIFOs not opened: compared
// before and after a run.
QStringList entries(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
            result << path + QStringLiteral(": nothing");
            continue;
        }
        const QString owner = QStringLiteral(" of %1").arg(status.st_uid);
        if (S_ISLNK(status.st_mode))
            result << path + QStringLiteral(": link") + owner + QStringLiteral(" to ")
                    + QFileInfo(path).symLinkTarget();
        else if (S_ISREG(status.st_mode))
            result << path + QStringLiteral(": file") + owner + QStringLiteral(" holding ")
                    + QString::fromUtf8(readFile(path));
        else if (S_ISFIFO(status.st_mode))
            result << path + QStringLiteral(": FIFO") + owner;
        else
            result << path + QStringLiteral(": something else") + owner;
    }
    return result;
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The folders of runs left in the temporary folder.
QStringList runFolders(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("tessaline-run.*") }, QDir::AllEntries | QDir::Hidden);
}

// The files below the folders of runs in a temporary folder whose names match.
QStringList runFiles(const QString &folder, const QString &pattern)
{
    QStringList files;
    for (const QString &run : runFolders(folder)) {
        QDirIterator it(folder + QLatin1Char('/') + run, { pattern }, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

// A tmpfs mounted on a folder of this test's mount namespace, gone with the
// object.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const QString &options)
        : folder(folder)
        , mounted(QProcess::execute(QStringLiteral("mount"),
                                    { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                      QStringLiteral("tmpfs"), folder })
                  == 0)
    {
    }
    ~TmpfsMount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { folder });
    }
    QString folder;
    bool mounted;
};

// A file bound over another in this test's mount namespace, gone with the
// object.
class BindMount
{
public:
    BindMount(const QString &source, const QString &target)
        : target(target)
        , mounted(QProcess::execute(QStringLiteral("mount"), { QStringLiteral("--bind"), source, target }) == 0)
    {
    }
    ~BindMount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { target });
    }
    QString target;
    bool mounted;
};

// A folder below /tmp that anyone may write to and that is not sticky, gone
// with the object.
struct SharedFolder
{
    SharedFolder() { made = QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0; }
    ~SharedFolder() { QDir(path).removeRecursively(); }
    const QString path = QStringLiteral("/tmp/shared");
    bool made = false;
};

// The group Debian's sudoers and polkit rules make administrators. A
// system without it gets one in this test's mount namespace alone: a copy of
// the group file with it, bound over the file.
gid_t administratorsGroup()
{
    if (const struct group *found = ::getgrnam("sudo"))
        return found->gr_gid;
    gid_t free = 27;
    while (::getgrgid(free))
        ++free;
    const QString copy = QStringLiteral("/tmp/group-with-sudo");
    if (!writeFile(copy, readFile(QStringLiteral("/etc/group")) + "sudo:x:" + QByteArray::number(free) + ":\n")
        || QProcess::execute(QStringLiteral("mount"), { QStringLiteral("--bind"), copy, QStringLiteral("/etc/group") })
            != 0)
        return gid_t(-1);
    return free;
}

// What an attacker runs in place of the payload's script: it leaves a mark
// where the test can see it.
QByteArray markingScript(const QString &mark)
{
    return "#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\necho '*** FINISHED ***'\n";
}

// An archive of the attacker's, holding one file of theirs.
QString writeMarkingArchive(const QString &path, const QString &folder)
{
    const QString source = folder + QStringLiteral("/attacker-source");
    if (!QDir().mkpath(source) || !writeFile(source + QStringLiteral("/planted"), "the attacker's\n"))
        return QStringLiteral("cannot write ") + source;
    return QProcess::execute(QStringLiteral("tar"),
                             { QStringLiteral("-cjf"), path, QStringLiteral("-C"), source, QStringLiteral(".") })
            == 0
        ? QString()
        : QStringLiteral("tar failed");
}

// Changes a file as its owner would: allows themselves to write it, and writes.
bool rewrite(const QString &path, const QByteArray &bytes)
{
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0 && writeFile(path, bytes);
}

QString stopText(const QString &path)
{
    return QStringLiteral("Nothing was installed: %1 is not the file that was authorised.").arg(path);
}

// What root did with the attacker's files, which every defence must leave
// undone; empty when it did nothing of it and ran no payload script at all.
QString attackerGain(const TestBundle &bundle, const QString &mark)
{
    if (QFileInfo::exists(mark))
        return QStringLiteral("root ran the attacker's script");
    if (bundle.payload.unpackedFiles().contains(QStringLiteral("planted")))
        return QStringLiteral("root unpacked the attacker's archive");
    if (bundle.payload.metaDataCopy().contains("attacker"))
        return QStringLiteral("root handed on the attacker's meta data");
    if (!bundle.payload.calls().isEmpty())
        return QStringLiteral("root ran a payload script");
    return QString();
}

} // namespace

class TestInstallRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineRoad();
    void builtPayload();
    void onlineRoad_data();
    void onlineRoad();
    void refusedAuthorisation();
    void rootShellKilled();
    void rootShellKilledBeforeItsFirstWrite();
    void logGrantImpossible_data();
    void logGrantImpossible();
    void temporaryFolderNoexec();

    // A process of the installing user's, once the command was fixed.
    void generatedScriptSwapped();
    void componentRewrittenAfterItsCheck_data();
    void componentRewrittenAfterItsCheck();
    void bundleFileRewritten_data();
    void bundleFileRewritten();
    void linkAtRawLog();
    void inputOutgrowsRootsDisk_data();
    void inputOutgrowsRootsDisk();
    void outcomeRewritten();

    // Another local user's attacks.
    void sharedTemporaryFolder_data();
    void sharedTemporaryFolder();
    void sharedTemporaryFolders();
    void payloadOfOtherUser_data();
    void payloadOfOtherUser();
    void linkInOtherUsersFolder_data();
    void linkInOtherUsersFolder();
    void aclOnPayloadFile();
    void aclOnBundlesFolder_data();
    void aclOnBundlesFolder();
    void rawLogPathTaken_data();
    void rawLogPathTaken();
    void logCopyPathTaken_data();
    void logCopyPathTaken();
    void closeDuringRun_data();
    void closeDuringRun();
    void installerIdTaken();

private:
    // Each test's runs make their folders here, so that a test sees only its own.
    std::unique_ptr<QTemporaryDir> temporary;
};

void TestInstallRun::initTestCase()
{
    // The runs write /tmp/installer.log and .html, and the other user plants
    // files in /tmp: only in a /tmp of the test's own.
    QVERIFY2(qEnvironmentVariableIsSet("INSTALLER_PRIVATE_NAMESPACE"),
             "run through tests/services/with-polkit.sh --private-tmp, as ctest does");
    QCOMPARE(::geteuid(), 0u);
}

void TestInstallRun::init()
{
    // What the other user planted for the previous test goes.
    const QStringList planted
        = QDir(QStringLiteral("/tmp"))
              .entryList({ QStringLiteral(".tessaline_installer.*"), QStringLiteral("installer.*") },
                         QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : planted)
        removeEntry(QStringLiteral("/tmp/") + name);
    // Shared and sticky as /tmp is: the other user's attacks reach it.
    temporary = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/installrun.XXXXXX"));
    QVERIFY(temporary->isValid());
    QCOMPARE(::chmod(QFile::encodeName(temporary->path()).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));
}

void TestInstallRun::cleanup()
{
    // Every wizard of the test has gone: so has its run folder.
    if (temporary) {
        QCOMPARE(runFolders(temporary->path()), QStringList());
        temporary.reset();
    }
    qunsetenv("TMPDIR");
    const QWidgetList leftOver = QApplication::topLevelWidgets();
    for (QWidget *widget : leftOver)
        QVERIFY2(!widget->isVisible(), widget->metaObject()->className());
}

// The offline road through the real pkexec, the existing installation kept:
// root copies upgrade.sh, install.sh and the rest out of the bundle and runs
// the copies.
void TestInstallRun::offlineRoad()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(true), RecordingSystemActions::Pkexec, QMessageBox::No);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), RunTexts::complete);
    const RootFolder root = run.rootFolder();
    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0), QStringList { root.copyPath(RunInput::UpgradeScript) });
    QCOMPARE(
        calls.at(1),
        QStringList({ root.copyPath(RunInput::InstallScript), root.copyPath(RunInput::Archive), QStringLiteral("0"),
                      root.copyPath(RunInput::MetaData), root.copyPath(RunInput::UninstallScript) }));
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(bundle.payload.metaDataCopy(), readFile(bundle.resources(QStringLiteral("offline.json"))));
    QCOMPARE(runLogCopy(), QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed);
    // What the payload made is everyone's to read, as any installed file.
    QCOMPARE(modeOf(bundle.path(QStringLiteral("calls"))), mode_t(0644));
}

// The bundle the build laid out from a payload folder of the tests' own, as
// OFFLINE_PAYLOAD_DIR lays out a release's: root runs its install.sh, which
// unpacks the archive the build packed into the folder made for its proof.
void TestInstallRun::builtPayload()
{
    const QString proof = QStringLiteral("/tmp/tessaline-payload-proof");
    QVERIFY(QDir().mkdir(proof));
    const auto removeProof = qScopeGuard([&] { QDir(proof).removeRecursively(); });
    const QString resources = QStringLiteral(TEST_PAYLOAD_BUNDLE "/Contents/Resources");
    const StartupState startup
        = readStartupState(resources, temporary->filePath(QStringLiteral("installer-record.json")));
    QVERIFY(startup.offlinePayloadAvailable);
    QVERIFY(startup.upgradeScriptPath.isEmpty()); // the folder has none
    InstallRun run(startup, RecordingSystemActions::Pkexec);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), RunTexts::complete);
    QCOMPARE(run.answerer.titles, QStringList());
    QCOMPARE(runLogCopy(), QStringLiteral("test payload: unpacking\ntest payload: installed"));

    const QString source = QStringLiteral(TEST_PAYLOAD_DIR);
    QCOMPARE(readFile(proof + QStringLiteral("/product/proof/installed.txt")),
             readFile(source + QStringLiteral("/product/proof/installed.txt")));
    QCOMPARE(readFile(proof + QStringLiteral("/meta.json")), readFile(source + QStringLiteral("/offline.json")));
    // Four arguments, the hash "0" of an offline archive, and the uninstallation
    // script's copy.
    QCOMPARE(readFile(proof + QStringLiteral("/arguments")),
             "4\n0\n" + QFileInfo(run.rootFolder().copyPath(RunInput::UninstallScript)).fileName().toUtf8() + "\n");
}

void TestInstallRun::onlineRoad_data()
{
    QTest::addColumn<bool>("signedRepository"); // and the maker's key built in
    QTest::addRow("unsigned") << false;
    QTest::addRow("signed") << true;
}

// The online road from a loopback repository: the components are downloaded
// into the installer's private run folder, and root runs its checked copies
// of them, with the record's hash and the record itself as meta data.
void TestInstallRun::onlineRoad()
{
    QFETCH(bool, signedRepository);
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    OnlineRoad road(onlineStartup(), RecordingSystemActions::Pkexec);
    QVERIFY(road.listening);
    const TestSigningKey maker = newTestSigningKey();
    const QJsonObject record = bundle.publish(road.repository, signedRepository ? &maker : nullptr);
    QVERIFY(!record.isEmpty());
    if (signedRepository)
        road.wizard.setRepositoryPublicKeys({ maker.publicKey });

    QVERIFY(reachInstallingPageOnline(road.wizard));
    QVERIFY(road.waitForRunEnd());
    road.wizard.next();
    QCOMPARE(child<QLabel>(road.wizard, "finalMessageLabel")->text(), RunTexts::complete);
    // The script removes the copies just after the log's end.
    QTRY_VERIFY_WITH_TIMEOUT(road.actions.endedRuns == 1, longWaitMs);

    const RootFolder root = road.rootFolder();
    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 1);
    const QStringList expected { root.copyPath(RunInput::InstallScript), root.copyPath(RunInput::Archive),
                                 record.value(QStringLiteral("hash")).toString(), root.copyPath(RunInput::MetaData),
                                 root.copyPath(RunInput::UninstallScript) };
    QCOMPARE(calls.first(), expected);
    QCOMPARE(QJsonDocument::fromJson(bundle.payload.metaDataCopy()).object(), record);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(road.answerer.titles, QStringList());
    QCOMPARE(road.server.requestCount(TestRepository::path(QStringLiteral("meta.json.sig"))), signedRepository ? 1 : 0);

    // The downloads are in one folder that only the installer's user may
    // enter; the command names each with its digest.
    const QString folder = QFileInfo(road.wizard.componentFilePath(Component::Archive)).path();
    QCOMPARE(QFileInfo(folder).path(), QDir::tempPath());
    QVERIFY(QFileInfo(folder).fileName().startsWith(QLatin1String("tessaline-run.")));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(road.actions.privilegedCommands.size(), 1);
    const QString command = road.actions.privilegedCommands.first();
    for (int stage = 0; stage < 3; ++stage) {
        const QString path = road.wizard.componentFilePath(Component(stage));
        QCOMPARE(QFileInfo(path).path(), folder);
        const QByteArray digest = QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        QVERIFY(command.contains(QLatin1Char('"') + path + QStringLiteral("\" \"")));
        QVERIFY(command.contains(QLatin1String(digest)));
    }

    // Root's folder: its own, the log the installer's alone; the copies went
    // with the run, the archive's emptied.
    QCOMPARE(modeOf(root.path()), mode_t(0711));
    QCOMPARE(modeOf(root.rawLogPath()), mode_t(0400));
    QVERIFY(!QFileInfo::exists(root.copiesPath()));
    QCOMPARE(QFileInfo(root.copyPath(RunInput::Archive)).size(), 0);
}

// polkit refuses the run: nothing of the payload runs, the user is told, and
// Done does not restart.
void TestInstallRun::refusedAuthorisation()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::PkexecAsNobody);
    // The test rule refuses command lines naming this folder, which the
    // wizard's command does.
    run.wizard.setRootFolderParent(run.rootFolderParent + QStringLiteral("-polkit-refuse"), 0);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QTRY_COMPARE_WITH_TIMEOUT(run.answerer.texts, QStringList { refusedAuthorisationText() }, longWaitMs);
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(run.actions.privilegedCommands.size(), 1);
    QVERIFY(run.actions.privilegedCommands.first().contains(QLatin1String("polkit-refuse")));
    QVERIFY(bundle.payload.calls().isEmpty());

    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), refusedAuthorisationText());
    QVERIFY(child<QCheckBox>(run.wizard, "restartCheckBox")->isChecked());
    run.wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(run.actions.restartRequests, 0);
    QCOMPARE(run.quitRequested.count(), 0);
}

// Root's shell is killed in the middle of the run, as an administrator or the
// system's memory killer would: its process ends with no end marker in the
// log, and the run has failed.
void TestInstallRun::rootShellKilled()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts, TestPayload::ShellKilled), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    pid_t shell = 0;
    QVERIFY(QTest::qWaitFor([&] { return (shell = pid_t(readFile(bundle.payload.shellFile()).trimmed().toInt())) > 0; },
                            30000));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1").arg(shell)).ownerId(), 0u);
    QCOMPARE(::kill(shell, SIGKILL), 0);

    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(runLogCopy(), QStringLiteral("install.sh: unpacking the archive"));
    QTRY_COMPARE_WITH_TIMEOUT(run.actions.endedRuns, 1, longWaitMs);
    QVERIFY(!run.wizard.isInstallationRunning());
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), RunTexts::aborted);
    run.wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(run.actions.restartRequests, 0);
    QCOMPARE(run.answerer.titles, QStringList());
}

// Root's shell is killed before it has written anything, through the real
// pkexec: the run has failed (it is no refused authorisation), and the view
// says how the process ended.
void TestInstallRun::rootShellKilledBeforeItsFirstWrite()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::PkexecKilledAtOnce);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(run.shownLog().trimmed(),
             QStringLiteral("The installation's process was ended by signal 9 (Killed) before it wrote its log."));
    QVERIFY(bundle.payload.calls().isEmpty());
    QCOMPARE(run.answerer.titles, QStringList());
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), RunTexts::aborted);
}

void TestInstallRun::logGrantImpossible_data()
{
    QTest::addColumn<QString>("setfacl"); // bound over /usr/bin/setfacl: "false", or "missing" (an empty file)

    QTest::addRow("setfacl fails") << "false";
    QTest::addRow("setfacl missing") << "missing";
}

// Root lets the installing user (the other user here) read its log through an
// ACL. Without a setfacl that works, every run used to stop with the reason in
// a log its reader could not read, and an empty view. A missing setfacl
// (Debian's optional acl package) is now found before the prompt and named in
// the installer's words; a grant that fails all the same reaches the view as
// root's reason, and root's folder of the run goes.
void TestInstallRun::logGrantImpossible()
{
    QFETCH(QString, setfacl);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString missing = temporary->filePath(QStringLiteral("setfacl-missing"));
    QVERIFY(writeFile(missing, QByteArray()));
    BindMount bound(setfacl == QLatin1String("false") ? QStringLiteral("/bin/false") : missing,
                    QStringLiteral("/usr/bin/setfacl"));
    QVERIFY(bound.mounted);
    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    run.wizard.setRunOwner(OtherUser::id, ::getpid());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    if (setfacl == QLatin1String("missing")) {
        QTRY_COMPARE_WITH_TIMEOUT(run.quitRequested.count(), 1, 10000);
        QCOMPARE(run.answerer.texts,
                 QStringList { QStringLiteral(
                     "The installation cannot run: it needs setfacl (Debian's acl package), with which it lets you "
                     "read the installation's log. Install the acl package and start the installer again.") });
        QVERIFY(run.actions.privilegedCommands.isEmpty());
        return;
    }
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(run.shownLog().trimmed(),
             QStringLiteral("Nothing was installed: the log could not be made readable to its reader."));
    QVERIFY(bundle.payload.calls().isEmpty());
    QCOMPARE(run.answerer.titles, QStringList());
    QCOMPARE(run.rootFolder().name, QString());
}

// Nothing runs from the installer's run folder any more, so a temporary folder
// on a file system mounted noexec (a common hardening) holds the downloads as
// well as any other.
void TestInstallRun::temporaryFolderNoexec()
{
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TmpfsMount temporary(folder.path(), QStringLiteral("noexec,mode=1777"));
    QVERIFY(temporary.mounted);
    qputenv("TMPDIR", QFile::encodeName(folder.path()));

    auto road = std::make_unique<OnlineRoad>(onlineStartup(), RecordingSystemActions::Pkexec);
    QVERIFY(road->listening);
    QVERIFY(!bundle.publish(road->repository).isEmpty());
    QVERIFY(reachInstallingPageOnline(road->wizard));
    QVERIFY(road->waitForRunEnd());
    QCOMPARE(child<QLabel>(road->wizard, "installationResultLabel")->text(), completed);
    QCOMPARE(QFileInfo(QFileInfo(road->wizard.componentFilePath(Component::Archive)).path()).path(), folder.path());
    QCOMPARE(road->answerer.titles, QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(road->actions.endedRuns == 1, longWaitMs);
    road.reset();
    QCOMPARE(runFolders(folder.path()), QStringList());
}

// The installer runs as root here, so the installing user's process is played
// by this one doing only what that user could: changing the files of their
// own run folder and bundle once the command is on its way to the prompt.
// The generated script used to be a file of the run folder, which root ran
// after the administrator had agreed: swapped, root ran the new one. The
// command now is the script, with the digest of every file it reads.
void TestInstallRun::generatedScriptSwapped()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString mark = bundle.path(QStringLiteral("pwned"));
    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QStringList swapped;
    run.actions.beforeStart = [&](const QString &) {
        for (const QString &script : runFiles(QDir::tempPath(), QStringLiteral("installation.sh.*")))
            if (rewrite(script, markingScript(mark)))
                swapped << script;
    };
    QVERIFY(reachInstallingPageOffline(run.wizard));
    // An attacker's script would write no end into the log.
    QTRY_VERIFY_WITH_TIMEOUT(run.actions.endedRuns == 1, 30000);
    QVERIFY2(!QFileInfo::exists(mark),
             qPrintable(QStringLiteral("root ran the swapped ") + swapped.join(QLatin1Char(' '))));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), completed);
    const QByteArray digest
        = QCryptographicHash::hash(readFile(bundle.resources(QStringLiteral("install.sh"))), QCryptographicHash::Sha256)
              .toHex();
    QVERIFY(run.actions.privilegedCommands.first().contains(QLatin1String(digest)));
}

void TestInstallRun::componentRewrittenAfterItsCheck_data()
{
    QTest::addColumn<int>("input"); // RunInput
    QTest::addColumn<bool>("signedRepository");
    QTest::addColumn<int>("answer"); // to "Erase existing files"; Ok: none is asked

    const int fresh = QMessageBox::Ok;
    QTest::addRow("archive, signed") << int(RunInput::Archive) << true << fresh;
    QTest::addRow("installation script, signed") << int(RunInput::InstallScript) << true << fresh;
    QTest::addRow("upgrade script, signed") << int(RunInput::UpgradeScript) << true << int(QMessageBox::No);
    QTest::addRow("uninstallation script, signed") << int(RunInput::UninstallScript) << true << int(QMessageBox::Yes);
    QTest::addRow("meta data file") << int(RunInput::MetaData) << true << fresh;
    // Without a signature, the digest computed as the file streamed in.
    QTest::addRow("installation script, unsigned") << int(RunInput::InstallScript) << false << fresh;
}

// A downloaded component (or the meta data file), checked against the signed
// digest or written by the installer, is rewritten before root reads it: root
// used to run the new one. Now the run stops before any script has started,
// and the log says which file was not the one authorised.
void TestInstallRun::componentRewrittenAfterItsCheck()
{
    QFETCH(int, input);
    QFETCH(bool, signedRepository);
    QFETCH(int, answer);

    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    const bool existing = answer != QMessageBox::Ok;
    OnlineRoad road(onlineStartup(existing), RecordingSystemActions::Pkexec, QMessageBox::StandardButton(answer));
    QVERIFY(road.listening);
    const TestSigningKey maker = newTestSigningKey();
    QVERIFY(!bundle.publish(road.repository, signedRepository ? &maker : nullptr).isEmpty());
    if (signedRepository)
        road.wizard.setRepositoryPublicKeys({ maker.publicKey });

    const QString mark = bundle.path(QStringLiteral("pwned"));
    const QString attackerArchive = bundle.path(QStringLiteral("attacker.tbz2"));
    QCOMPARE(writeMarkingArchive(attackerArchive, bundle.folder.path()), QString());
    QString changed;
    bool rewritten = false;
    road.actions.beforeStart = [&](const QString &) {
        switch (RunInput(input)) {
        case RunInput::Archive:
            changed = road.wizard.componentFilePath(Component::Archive);
            rewritten = rewrite(changed, readFile(attackerArchive));
            break;
        case RunInput::MetaData: {
            const QString folder = QFileInfo(road.wizard.componentFilePath(Component::Archive)).path();
            const QStringList files = QDir(folder).entryList({ QStringLiteral("meta.json.*") }, QDir::Files);
            changed = files.size() == 1 ? folder + QLatin1Char('/') + files.first() : QString();
            rewritten = rewrite(changed, "{\"name\": \"the attacker's\"}\n");
            break;
        }
        case RunInput::InstallScript:
        case RunInput::UninstallScript:
        case RunInput::UpgradeScript:
            const Component component = RunInput(input) == RunInput::InstallScript ? Component::InstallScript
                : RunInput(input) == RunInput::UpgradeScript                       ? Component::UpgradeScript
                                                                                   : Component::UninstallScript;
            changed = road.wizard.componentFilePath(component);
            rewritten = rewrite(changed, markingScript(mark));
            break;
        }
    };

    QVERIFY(reachInstallingPageOnline(road.wizard));
    QVERIFY(road.waitForRunEnd());
    QVERIFY(rewritten);
    QCOMPARE(attackerGain(bundle, mark), QString());
    QCOMPARE(child<QLabel>(road.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(runLogCopy(), stopText(changed));
    road.wizard.next();
    QCOMPARE(child<QLabel>(road.wizard, "finalMessageLabel")->text(), RunTexts::aborted);
    // The script ends just after its log: the run folder goes with the wizard then.
    QTRY_VERIFY_WITH_TIMEOUT(road.actions.endedRuns == 1, longWaitMs);
}

void TestInstallRun::bundleFileRewritten_data()
{
    QTest::addColumn<QString>("name"); // in the bundle's Resources
    QTest::addColumn<bool>("existing"); // and kept: upgrade.sh runs first

    QTest::addRow("install.sh") << QStringLiteral("install.sh") << false;
    QTest::addRow("upgrade.sh") << QStringLiteral("upgrade.sh") << true;
    QTest::addRow("offline.tbz2") << QStringLiteral("offline.tbz2") << false;
    QTest::addRow("offline.json") << QStringLiteral("offline.json") << false;
}

// The offline payload used to run in place: its owner rewrote install.sh once
// the command line had appeared, and root ran the new one. Root now copies
// every file of the payload and checks it against the digest the installer
// took while preparing.
void TestInstallRun::bundleFileRewritten()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString mark = bundle.path(QStringLiteral("pwned"));
    const QString attackerArchive = bundle.path(QStringLiteral("attacker.tbz2"));
    QCOMPARE(writeMarkingArchive(attackerArchive, bundle.folder.path()), QString());
    const QString path = bundle.resources(name);
    InstallRun run(bundle.startup(existing), RecordingSystemActions::Pkexec,
                   existing ? QMessageBox::No : QMessageBox::Ok);
    bool rewritten = false;
    run.actions.beforeStart = [&](const QString &) {
        if (name.endsWith(QLatin1String(".sh")))
            rewritten = rewrite(path, markingScript(mark));
        else if (name.endsWith(QLatin1String(".tbz2")))
            rewritten = rewrite(path, readFile(attackerArchive));
        else
            rewritten = rewrite(path, "{\"name\": \"the attacker's\"}\n");
    };

    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QVERIFY(rewritten);
    QCOMPARE(attackerGain(bundle, mark), QString());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(runLogCopy(), stopText(path));
}

// The raw log was a file of the run folder that root wrote with "> log": the
// installing user's process put a link there, and root wrote through it into a
// folder only root may write. Root now makes the log in its own folder.
void TestInstallRun::linkAtRawLog()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString rootOnly = bundle.path(QStringLiteral("root-only"));
    const QString victim = rootOnly + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(rootOnly));
    QCOMPARE(::chmod(QFile::encodeName(rootOnly).constData(), 0700), 0);
    QVERIFY(writeFile(victim, "root's own\n"));
    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QStringList linked;
    run.actions.beforeStart = [&](const QString &) {
        for (const QString &log : runFiles(QDir::tempPath(), QStringLiteral(".tessaline_installer.*")))
            if (QFile::remove(log) && QFile::link(victim, log))
                linked << log;
    };

    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QVERIFY2(readFile(victim) == "root's own\n",
             qPrintable(QStringLiteral("root wrote through ") + linked.join(QLatin1Char(' '))));
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), completed);
    QCOMPARE(runLogCopy(), RunTexts::installed);
    const RootFolder root = run.rootFolder();
    QCOMPARE(QFileInfo(root.rawLogPath()).isSymLink(), false);
    QCOMPARE(modeOf(root.rawLogPath()), mode_t(0400));
}

void TestInstallRun::inputOutgrowsRootsDisk_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("largeBeforehand"); // MiB the archive holds before its digest is taken
    QTest::addColumn<int>("grownAfterwards"); // MiB added once the command was fixed
    QTest::addColumn<QString>("reason"); // after "Nothing was installed: <archive> "

    const QString differs = QStringLiteral("is not the file that was authorised.");
    QTest::addRow("offline archive grown") << false << 0 << 8 << differs;
    QTest::addRow("downloaded archive grown") << true << 0 << 8 << differs;
    // Not an attack: the archive does not fit. The run still ends, and says why.
    QTest::addRow("offline archive larger than root's disk")
        << false << 2 << 0 << QStringLiteral("could not be copied.");
}

// Root's folder lies on a file system of 1 MiB here. The installing user's
// process added megabytes to the archive after its digest was taken: root
// copied it all and filled its disk, the copy failed, the reason and the
// abort marker could not be written, and the installing page never ended. Root
// now copies no more than the authorised size and a byte, and frees its
// copies before it writes why the run stopped; a copy that fills the disk ends
// the run just as well.
void TestInstallRun::inputOutgrowsRootsDisk()
{
    QFETCH(bool, online);
    QFETCH(int, largeBeforehand);
    QFETCH(int, grownAfterwards);
    QFETCH(QString, reason);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QByteArray megabyte(1 << 20, 'x');
    if (largeBeforehand) {
        QFile archive(bundle.resources(QStringLiteral("offline.tbz2")));
        QVERIFY(archive.open(QIODevice::Append));
        for (int i = 0; i < largeBeforehand; ++i)
            QCOMPARE(archive.write(megabyte), megabyte.size());
    }
    auto road
        = std::make_unique<OnlineRoad>(online ? onlineStartup() : bundle.startup(), RecordingSystemActions::Pkexec);
    QVERIFY(road->listening);
    QVERIFY(!bundle.publish(road->repository).isEmpty());
    QVERIFY(QDir().mkdir(road->rootFolderParent));
    QCOMPARE(::chmod(QFile::encodeName(road->rootFolderParent).constData(), 0755), 0);
    auto disk = std::make_unique<TmpfsMount>(road->rootFolderParent, QStringLiteral("size=1m,mode=0755"));
    QVERIFY(disk->mounted);

    QString archivePath;
    bool grown = grownAfterwards == 0;
    road->actions.beforeStart = [&](const QString &) {
        archivePath = online ? road->wizard.componentFilePath(Component::Archive)
                             : bundle.resources(QStringLiteral("offline.tbz2"));
        QFile archive(archivePath);
        if (!archive.open(QIODevice::Append))
            return;
        for (int i = 0; i < grownAfterwards; ++i)
            if (archive.write(megabyte) != megabyte.size())
                return;
        grown = archive.flush();
    };

    QVERIFY(online ? reachInstallingPageOnline(road->wizard) : reachInstallingPageOffline(road->wizard));
    QVERIFY(road->waitForRunEnd());
    QVERIFY(grown);
    QCOMPARE(child<QLabel>(road->wizard, "installationResultLabel")->text(), failed);
    const QString expected = QStringLiteral("Nothing was installed: %1 %2").arg(archivePath, reason);
    QCOMPARE(runLogCopy(), expected);
    const QByteArray rawLog = readFile(road->rootFolder().rawLogPath());
    QVERIFY2(rawLog.endsWith(QByteArray(expected.toUtf8() + "\n*** ABORTED ***\n")), rawLog.constData());
    QVERIFY(bundle.payload.calls().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(road->actions.endedRuns == 1, longWaitMs);
    disk.reset();
    road.reset();
}

// The raw log used to be the installing user's own file, read-only: any program
// of theirs allowed itself to write it and wrote the end marker of a run that
// installed nothing, which the installer showed as completed. The log is
// root's now, and its reader may only read it. The installing user is played
// by the other user here.
void TestInstallRun::outcomeRewritten()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts, TestPayload::Aborts), QString());
    // The existing installation is kept: upgrade.sh runs first, and waits.
    InstallRun run(bundle.startup(true), RecordingSystemActions::Pkexec, QMessageBox::No);
    run.wizard.setRunOwner(OtherUser::id, ::getpid());
    QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QString log;
    QVERIFY(QTest::qWaitFor(
        [&] {
            log = run.rootFolder().rawLogPath();
            return readFile(log).endsWith("preparing for the new installation\n");
        },
        30000));
    const QByteArray rootWrote = readFile(log);

    const QString forging = QStringLiteral("cat %1 > /dev/null || exit 1\n"
                                           "chmod u+w %1 2> /dev/null\n"
                                           "printf 'install.sh: unpacked\\n*** FINISHED ***\\n' 2> /dev/null > %1 "
                                           "&& exit 2\n"
                                           "printf '*** FINISHED ***\\n' 2> /dev/null > %2/forged "
                                           "&& mv -f %2/forged %1 2> /dev/null && exit 3\n"
                                           "exit 0\n")
                                .arg(shellQuoted(log), shellQuoted(QFileInfo(log).path()));
    QCOMPARE(OtherUser::run(forging), 0);
    QCOMPARE(readFile(log), rootWrote);

    QVERIFY(QFile::remove(bundle.payload.holdFile()));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), failed);
    QCOMPARE(runLogCopy(),
             QStringLiteral("upgrade.sh: preparing for the new installation\n"
                            "install.sh: the archive does not unpack"));
    QCOMPARE(QFileInfo(log).ownerId(), 0u);
}

void TestInstallRun::sharedTemporaryFolder_data()
{
    QTest::addColumn<bool>("online");
    QTest::addRow("offline") << false;
    QTest::addRow("online") << true;
}

// TMPDIR names a folder that anyone may write to and that is not sticky.
// Another user used to rename the run folder away once the command line had
// appeared and make their own of the same name holding a script of the name
// that the command line gave: root ran it. Such a folder is passed over now,
// and the command names no file of the offline run's in a temporary folder.
void TestInstallRun::sharedTemporaryFolder()
{
    QFETCH(bool, online);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    SharedFolder shared;
    QVERIFY(shared.made);
    qputenv("TMPDIR", QFile::encodeName(shared.path));
    const QString mark = bundle.path(QStringLiteral("pwned"));

    auto road
        = std::make_unique<OnlineRoad>(online ? onlineStartup() : bundle.startup(), RecordingSystemActions::Pkexec);
    QVERIFY(road->listening);
    QVERIFY(!bundle.publish(road->repository).isEmpty());
    int attacks = 0;
    road->actions.beforeStart = [&](const QString &command) {
        // The names of files in run folders that the command line gives.
        QStringList names;
        QRegularExpressionMatchIterator it
            = QRegularExpression(QStringLiteral("tessaline-run\\.[^/]+/([^/'\" \\n]+)")).globalMatch(command);
        while (it.hasNext())
            names << shellQuoted(it.next().captured(1));
        const QString claim = QStringLiteral("for run in %1/tessaline-run.*; do\n"
                                             "    [ -d \"$run\" ] || continue\n"
                                             "    mv \"$run\" \"$run.moved\" && mkdir -m 777 \"$run\" || exit 1\n"
                                             "    for name in %2; do\n"
                                             "        printf '#!/bin/sh\\ntouch %3\\n' > \"$run/$name\"\n"
                                             "        chmod 755 \"$run/$name\"\n"
                                             "    done\n"
                                             "    echo claimed\n"
                                             "done\n")
                                  .arg(shared.path, names.join(QLatin1Char(' ')), shellQuoted(mark));
        if (OtherUser::run(claim) == 0)
            ++attacks;
    };

    QVERIFY(online ? reachInstallingPageOnline(road->wizard) : reachInstallingPageOffline(road->wizard));
    // The other user's script would write no end into the log.
    QTRY_VERIFY_WITH_TIMEOUT(road->actions.endedRuns == 1, 30000);
    QCOMPARE(attacks, 1);
    QVERIFY2(!QFileInfo::exists(mark), "root ran the other user's script");
    QVERIFY(road->waitForRunEnd());
    QCOMPARE(child<QLabel>(road->wizard, "installationResultLabel")->text(), completed);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(runFolders(shared.path), QStringList());
    QCOMPARE(road->answerer.titles, QStringList());
    road.reset();
}

// When every candidate can be changed by others, the user is told why before
// anything is downloaded or authorised.
void TestInstallRun::sharedTemporaryFolders()
{
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    SharedFolder shared;
    QVERIFY(shared.made);
    TmpfsMount varTmp(QStringLiteral("/var/tmp"), QStringLiteral("mode=0777"));
    QVERIFY(varTmp.mounted);
    qputenv("TMPDIR", QFile::encodeName(shared.path));

    OnlineRoad road(onlineStartup(), RecordingSystemActions::Pkexec);
    QVERIFY(road.listening);
    QVERIFY(!bundle.publish(road.repository).isEmpty());
    QVERIFY(chooseOnlineInstallation(road.wizard) && leaveProxyPage(road.wizard) && agreeToEula(road.wizard));
    QVERIFY(!commitVersion(road.wizard));
    QTRY_COMPARE_WITH_TIMEOUT(road.quitRequested.count(), 1, longWaitMs);
    QCOMPARE(road.answerer.texts, QStringList { sharedText.arg(shared.path + QStringLiteral(", /var/tmp")) });
    QVERIFY(road.actions.privilegedCommands.isEmpty());
    QCOMPARE(runFolders(shared.path), QStringList());
    QCOMPARE(runFolders(QStringLiteral("/var/tmp")), QStringList());
}

void TestInstallRun::payloadOfOtherUser_data()
{
    QTest::addColumn<QString>("owned"); // relative to the bundle's folder; empty for the folder itself
    QTest::addColumn<QString>("attack"); // run by the other user: %1 the bundle's folder, %2 their script

    QTest::addRow("install.sh of theirs") << "Tessaline Installer.app/Contents/Resources/install.sh"
                                          << "cat %2 > %1/'Tessaline Installer.app/Contents/Resources/install.sh'";
    QTest::addRow("the folder holding the bundle theirs")
        << QString()
        << "cd %1 && mv 'Tessaline Installer.app' old.app && cp -R old.app 'Tessaline Installer.app' "
           "&& cat %2 > 'Tessaline Installer.app/Contents/Resources/install.sh'";
}

// Another user owns a file of the offline payload, or a folder on the
// bundle's path (the installer was copied by them, or into their folder).
// Once the installer has started, they rewrite install.sh, or put a bundle of
// their own in its place: the installer used to take the digests of their
// files, and root ran their script. The payload is refused now before any of
// it is read, and the message names what they can change.
void TestInstallRun::payloadOfOtherUser()
{
    QFETCH(QString, owned);
    QFETCH(QString, attack);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString ownedPath = owned.isEmpty() ? bundle.folder.path() : bundle.path(owned);
    QCOMPARE(::chmod(QFile::encodeName(bundle.folder.path()).constData(), 0755), 0);
    QCOMPARE(::chown(QFile::encodeName(ownedPath).constData(), OtherUser::id, OtherUser::id), 0);
    // Only root can write in this folder: a mark there is root's doing.
    QTemporaryDir proof;
    QVERIFY(proof.isValid());
    const QString mark = proof.filePath(QStringLiteral("pwned"));
    const QString script = temporary->filePath(QStringLiteral("attacker.sh"));
    QVERIFY(writeFile(script, markingScript(mark)));

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QCOMPARE(OtherUser::run(attack.arg(shellQuoted(bundle.folder.path()), shellQuoted(script))), 0);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QTRY_VERIFY_WITH_TIMEOUT(run.quitRequested.count() == 1 || run.actions.endedRuns == 1, 30000);
    QCOMPARE(attackerGain(bundle, mark), QString());
    QCOMPARE(run.answerer.texts, QStringList { changeableText.arg(ownedPath) });
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QVERIFY(run.actions.privilegedCommands.isEmpty());
}

void TestInstallRun::linkInOtherUsersFolder_data()
{
    QTest::addColumn<QString>("attack"); // run by the other user in their folder; %1 the user's older bundle

    QTest::addRow("the bundle's name a link to an older bundle of the user's")
        << "mv 'Tessaline Installer.app' moved.app && ln -s %1 'Tessaline Installer.app'";
    // The installer's own folder (Contents/MacOS) is not in the bundle here:
    // the suite's own binary is the installer.
    QTest::addRow("a tree of links to the system's programs")
        << "mv 'Tessaline Installer.app' moved.app && mkdir -p 'Tessaline Installer.app/Contents/Resources' "
           "&& ln -s /usr/bin 'Tessaline Installer.app/Contents/MacOS' "
           "&& cd 'Tessaline Installer.app/Contents/Resources' "
           "&& for f in install.sh upgrade.sh uninstall.sh offline.tbz2 offline.json; do ln -s /bin/echo $f; done";
}

// The bundle is the user's, but the folder holding it another user's. While
// the pages are shown, they put at the bundle's name a link to an older bundle
// of the user's, or folders of their own whose files are links to the
// system's programs. The path used to be resolved first and only what it led
// to checked: root ran the older bundle's install.sh, or /bin/echo with root's
// arguments. The path is walked as it stands now, its links with the folders
// that hold them.
void TestInstallRun::linkInOtherUsersFolder()
{
    QFETCH(QString, attack);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QCOMPARE(::chmod(QFile::encodeName(bundle.folder.path()).constData(), 0755), 0);
    QCOMPARE(::chown(QFile::encodeName(bundle.folder.path()).constData(), OtherUser::id, OtherUser::id), 0);
    // Only root can write in this folder: a mark there is root's doing.
    QTemporaryDir proof;
    QVERIFY(proof.isValid());
    const QString mark = proof.filePath(QStringLiteral("pwned"));
    TestBundle older;
    QCOMPARE(older.write(TestBundle::allScripts), QString());
    QVERIFY(writeFile(older.resources(QStringLiteral("install.sh")), markingScript(mark)));

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QCOMPARE(OtherUser::run(QStringLiteral("cd %1 && ").arg(shellQuoted(bundle.folder.path()))
                            + attack.arg(shellQuoted(older.path(QStringLiteral("Tessaline Installer.app"))))),
             0);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QTRY_VERIFY_WITH_TIMEOUT(run.quitRequested.count() == 1 || run.actions.endedRuns == 1, 30000);
    QVERIFY2(!QFileInfo::exists(mark), "root ran the older bundle's install.sh");
    QVERIFY2(run.actions.privilegedCommands.isEmpty(), qPrintable(QStringLiteral("root ran: ") + runLogCopy()));
    QCOMPARE(run.answerer.texts, QStringList { changeableText.arg(bundle.folder.path()) });
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
}

// install.sh is the user's, of the group sudo and writable by it, and its
// ACL lets the other user write it too (the group bits of its mode are then
// the ACL's mask). It used to pass as "only administrators may also write":
// the other user rewrote it during the wizard, and root ran their script.
void TestInstallRun::aclOnPayloadFile()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QCOMPARE(::chmod(QFile::encodeName(bundle.folder.path()).constData(), 0755), 0);
    const QString script = bundle.resources(QStringLiteral("install.sh"));
    QCOMPARE(::chown(QFile::encodeName(script).constData(), 0, administratorsGroup()), 0);
    QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0664), 0);
    QCOMPARE(addAclEntry(script, QStringLiteral("u:%1:rw").arg(OtherUser::id)), QString());
    QTemporaryDir proof;
    QVERIFY(proof.isValid());
    const QString mark = proof.filePath(QStringLiteral("pwned"));
    const QString attackerScript = temporary->filePath(QStringLiteral("attacker.sh"));
    QVERIFY(writeFile(attackerScript, markingScript(mark)));

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QCOMPARE(OtherUser::run(QStringLiteral("cat %1 > %2").arg(shellQuoted(attackerScript), shellQuoted(script))), 0);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QTRY_VERIFY_WITH_TIMEOUT(run.quitRequested.count() == 1 || run.actions.endedRuns == 1, 30000);
    QCOMPARE(attackerGain(bundle, mark), QString());
    QVERIFY(run.actions.privilegedCommands.isEmpty());
    QCOMPARE(run.answerer.texts, QStringList { changeableText.arg(script) });
}

void TestInstallRun::aclOnBundlesFolder_data()
{
    QTest::addColumn<bool>("administrators"); // the folder's group: sudo, or root

    QTest::addRow("group sudo") << true;
    QTest::addRow("group root") << false;
}

// The folder holding the bundle is root's, mode 0775 of the group sudo or
// root, and its ACL lets the other user write it: they swapped the bundle
// for an older one of the user's during the wizard, and root ran that.
void TestInstallRun::aclOnBundlesFolder()
{
    QFETCH(bool, administrators);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString app = bundle.path(QStringLiteral("Tessaline Installer.app"));
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                               { QStringLiteral("-a"), app, bundle.path(QStringLiteral("older.app")) }),
             0);
    QTemporaryDir proof;
    QVERIFY(proof.isValid());
    const QString mark = proof.filePath(QStringLiteral("pwned"));
    QVERIFY(writeFile(bundle.path(QStringLiteral("older.app/Contents/Resources/install.sh")), markingScript(mark)));
    const QByteArray folder = QFile::encodeName(bundle.folder.path());
    QCOMPARE(::chown(folder.constData(), 0, administrators ? administratorsGroup() : 0), 0);
    QCOMPARE(::chmod(folder.constData(), 0775), 0);
    QCOMPARE(addAclEntry(bundle.folder.path(), QStringLiteral("u:%1:rwx").arg(OtherUser::id)), QString());

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QCOMPARE(OtherUser::run(QStringLiteral("cd %1 && mv 'Tessaline Installer.app' moved.app "
                                           "&& mv older.app 'Tessaline Installer.app'")
                                .arg(shellQuoted(bundle.folder.path()))),
             0);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QTRY_VERIFY_WITH_TIMEOUT(run.quitRequested.count() == 1 || run.actions.endedRuns == 1, 30000);
    QCOMPARE(attackerGain(bundle, mark), QString());
    QVERIFY(run.actions.privilegedCommands.isEmpty());
    QCOMPARE(run.answerer.texts, QStringList { changeableText.arg(bundle.folder.path()) });
}

void TestInstallRun::rawLogPathTaken_data()
{
    QTest::addColumn<QString>("planting"); // run by the other user; %1 the old raw log's path

    QTest::addRow("regular file") << "echo planted > %1";
    QTest::addRow("link to a file of the installer's user") << "ln -s /root/.profile %1";
    QTest::addRow("dangling link") << "ln -s /tmp/nothing-here %1";
    QTest::addRow("thousands of names")
        << "for i in $(seq 1 3000); do : > /tmp/.tessaline_installer.$i; done; [ -e %1 ]";
}

// The raw log's old name in /tmp was predictable and never removed: another
// user's file there stopped every run. The log now lives in root's folder of
// the run, and whatever is at the old name is left alone.
void TestInstallRun::rawLogPathTaken()
{
    QFETCH(QString, planting);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString oldName = QStringLiteral("/tmp/.tessaline_installer.%1").arg(::getpid());
    QCOMPARE(OtherUser::run(planting.arg(oldName)), 0);
    const QStringList before = entries({ oldName });

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), completed);
    QCOMPARE(run.answerer.titles, QStringList());
    QCOMPARE(entries({ oldName }), before);
}

void TestInstallRun::logCopyPathTaken_data()
{
    QTest::addColumn<QString>("planting"); // run by the other user for each copy's path, %1

    QTest::addRow("link to a file of the installer's user") << "ln -s /root/.profile %1";
    QTest::addRow("dangling link") << "ln -s /tmp/nothing-here %1";
    QTest::addRow("FIFO") << "mkfifo -m 666 %1";
    QTest::addRow("the other user's file") << "echo 'what the administrator is to read' > %1; chmod 666 %1";
}

// What another user put at a log copy's path is neither followed nor written,
// a FIFO does not freeze the installer, and the run goes on.
void TestInstallRun::logCopyPathTaken()
{
    QFETCH(QString, planting);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    for (const QString &path : { logCopy, htmlCopy })
        QCOMPARE(OtherUser::run(planting.arg(path)), 0);
    const QStringList paths { logCopy, htmlCopy, QStringLiteral("/root/.profile") };
    const QStringList before = entries(paths);

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), completed);
    QVERIFY(run.shownLog().contains(QLatin1String("install.sh: unpacked")));
    QCOMPARE(entries(paths), before);
    QCOMPARE(run.answerer.titles, QStringList());

    // Each copy went to a folder of the installer's own beside its path,
    // readable by the installer's user alone, and the view's first line says where.
    const QString firstLine
        = child<QTextEdit>(run.wizard, "installationLogView")->toPlainText().section(QLatin1Char('\n'), 0, 0);
    const QRegularExpression where(
        QStringLiteral("^This log is also written to (/tmp/tessaline-log\\.\\w{6}/installer\\.log) "
                       "and (/tmp/tessaline-log\\.\\w{6}/installer\\.html), readable only by you\\.$"));
    const QRegularExpressionMatch match = where.match(firstLine);
    QVERIFY2(match.hasMatch(), qPrintable(firstLine));
    for (const QString &copy : { match.captured(1), match.captured(2) }) {
        const QString ownFolder = QFileInfo(copy).path();
        auto removeOwnFolder = qScopeGuard([&] { QDir(ownFolder).removeRecursively(); });
        QCOMPARE(modeOf(ownFolder), mode_t(0700));
        QCOMPARE(QFileInfo(ownFolder).ownerId(), ::geteuid());
        QCOMPARE(modeOf(copy), mode_t(0600));
        QVERIFY(readFile(copy).contains("install.sh: unpacked"));
    }
}

void TestInstallRun::closeDuringRun_data()
{
    QTest::addColumn<bool>("escape"); // or the window's close box
    QTest::addColumn<QString>("claimed"); // the run's file the other user tries to take

    QTest::addRow("Escape, installation script") << true << "installation script";
    QTest::addRow("close box, installation script") << false << "installation script";
    QTest::addRow("close box, archive") << false << "archive";
    QTest::addRow("close box, meta data file") << false << "meta data file";
    QTest::addRow("close box, raw log") << false << "raw log";
}

// Closing the window while the privileged run goes on used to free the run's
// files (temporary files removed with the wizard): another user then claimed
// the downloaded installation script's name, and root ran their file. The
// window now goes at once, the process follows the run to its end, no file of
// the run can be claimed meanwhile, and root runs its own copies in any case.
void TestInstallRun::closeDuringRun()
{
    QFETCH(bool, escape);
    QFETCH(QString, claimed);

    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    // The existing installation is kept: upgrade.sh runs first, and waits.
    auto road = std::make_unique<OnlineRoad>(onlineStartup(true), RecordingSystemActions::Pkexec, QMessageBox::No);
    QVERIFY(road->listening);
    const QJsonObject record = bundle.publish(road->repository);
    QVERIFY(!record.isEmpty());
    QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));

    QVERIFY(reachInstallingPageOnline(road->wizard));
    const QString installScript = road->wizard.componentFilePath(Component::InstallScript);
    const QString runFolder = QFileInfo(installScript).path();
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 30000));
    const QString installCopy = road->rootFolder().copyPath(RunInput::InstallScript);
    const QHash<QString, QString> files {
        { QStringLiteral("installation script"), installScript },
        { QStringLiteral("archive"), road->wizard.componentFilePath(Component::Archive) },
        { QStringLiteral("meta data file"),
          runFolder + QLatin1Char('/') + QDir(runFolder).entryList({ QStringLiteral("meta.json.*") }).value(0) },
        { QStringLiteral("raw log"), runFolder + QStringLiteral("/.tessaline_installer.%1").arg(::getpid()) },
    };
    const QString target = files.value(claimed);
    QVERIFY(!target.isEmpty());

    // The other user waits for the run folder to go and, while root's run
    // still goes on, makes it again with a raw log and the claimed file of
    // their own.
    const QString pwned = bundle.path(QStringLiteral("pwned"));
    QProcess attacker;
    OtherUser::start(attacker,
                     QStringLiteral("while [ -e %1 ]; do sleep 0.02; done; pgrep -u 0 -f %1 > /dev/null || exit 3; "
                                    "mkdir %1 && : > %2 && chmod 666 %2 "
                                    "&& printf '#!/bin/sh\\ntouch %4\\n' > %3 && chmod 755 %3")
                         .arg(shellQuoted(runFolder), shellQuoted(files.value(QStringLiteral("raw log"))),
                              shellQuoted(target), shellQuoted(pwned)));
    QVERIFY(attacker.waitForStarted());

    if (escape)
        QTest::keyClick(&road->wizard, Qt::Key_Escape);
    else
        road->wizard.close();
    QVERIFY(!road->wizard.isVisible());
    QVERIFY(road->wizard.isInstallationRunning());

    // What the application does once its window has gone: the wizard, and
    // with it the run folder, goes once the run has ended.
    QVERIFY(QFile::remove(bundle.payload.holdFile()));
    waitForInstallationEnd(road->wizard);
    const QStringList titles = road->answerer.titles;
    road.reset();
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 2 || QFile::exists(pwned); }, 30000));
    QVERIFY(attacker.waitForFinished(30000));
    QVERIFY2(!QFile::exists(pwned), "root ran the other user's file");
    QCOMPARE(attacker.exitCode(), 3);
    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(1).first(), installCopy);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(QJsonDocument::fromJson(bundle.payload.metaDataCopy()).object(), record);
    QCOMPARE(runLogCopy(), QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed);
    QCOMPARE(titles, QStringList { QStringLiteral("Erase existing files") });
    QVERIFY(!QFileInfo::exists(runFolder));
}

// Root's folder goes once the installer has gone: a process the run leaves
// behind waits for it. It used to wait while the installer's process id
// answered, and another process given that id by the kernel afterwards kept
// the folder for as long as it lived. The installer is its id with its start
// time now. The installer is played by a child of the test, whose id is given
// to a new process as soon as it has gone.
void TestInstallRun::installerIdTaken()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QProcess installer;
    installer.start(QStringLiteral("sleep"), { QStringLiteral("600") });
    QVERIFY(installer.waitForStarted());
    const pid_t id = pid_t(installer.processId());
    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
    run.wizard.setRunOwner(::getuid(), id);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), completed);
    // The run has left its keeper.
    QTRY_VERIFY_WITH_TIMEOUT(run.actions.endedRuns == 1, longWaitMs);
    RootFolder root = run.rootFolder();
    root.installer = id;
    QVERIFY(QFileInfo::exists(root.rawLogPath()));

    installer.kill();
    QVERIFY(installer.waitForFinished());
    // The next process made in this pid namespace gets the id after this one.
    pid_t taker = 0;
    const auto endTaker = [&taker] {
        if (taker > 0) {
            ::kill(taker, SIGKILL);
            ::waitpid(taker, nullptr, 0);
        }
        taker = 0;
    };
    auto ended = qScopeGuard(endTaker);
    QVERIFY(QTest::qWaitFor(
        [&] {
            endTaker();
            if (!writeFile(QStringLiteral("/proc/sys/kernel/ns_last_pid"), QByteArray::number(id - 1)))
                return false;
            taker = ::fork();
            if (taker == 0) {
                for (;;)
                    ::pause();
            }
            return taker == id;
        },
        10000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root.path()), longWaitMs);
    QCOMPARE(::kill(taker, 0), 0);
}

INSTALLER_TEST_MAIN(TestInstallRun)
#include "tst_installrun.moc"
