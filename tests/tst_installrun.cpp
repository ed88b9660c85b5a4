// Installation runs end to end: the real wizard runs a real payload as root
// through the real pkexec. Only the restart is recorded instead of made.
#include "app/startupstate.h"
#include "install/installationoutcome.h"
#include "install/installationscript.h"
#include "support/fileopenwatch.h"
#include "support/installrun.h"
#include "support/onlineroad.h"
#include "support/otheruser.h"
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
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace WizardWalk;

namespace {

const QString completeText = QStringLiteral(
    "Installation is complete.  Please run the \"Tessaline SE\" application found in your Applications "
    "Folder. After you have configured your system please restart.");
const QString abortedText = QStringLiteral("An internal error occurred during installation, please contact "
                                           "technical support or try again after a system reboot.");
const QString logCopy = QStringLiteral("/tmp/installer.log");
const QString htmlCopy = QStringLiteral("/tmp/installer.html");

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

// The folders of runs left in the temporary folder.
QStringList runFolders(const QString &folder = QDir::tempPath())
{
    return QDir(folder).entryList({ QStringLiteral("tessaline-run.*") }, QDir::AllEntries | QDir::Hidden);
}

// A temporary folder holding a bundle-like folder with the test payload; the
// payload's scripts act only inside it.
struct Bundle
{
    QTemporaryDir folder;
    TestPayload payload { folder.path() };

    QString path(const QString &name) const { return folder.filePath(name); }
    QString resources(const QString &name = QString()) const
    {
        const QString folder = path(QStringLiteral("Tessaline Installer.app/Contents/Resources"));
        return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
    }
    QString write(const QStringList &scripts, TestPayload::Ending ending = TestPayload::Finishes) const
    {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder");
        return payload.writeResources(resources(), scripts, ending);
    }
    // What the installer reads at start-up from this bundle; the installer
    // record exists when the product is installed already.
    StartupState startup(bool existingInstallation = false) const
    {
        const QString record = path(QStringLiteral("installer-record.json"));
        if (existingInstallation)
            writeFile(record, "{}");
        return readStartupState(resources(), record);
    }
};

const QStringList allScripts
    = { QStringLiteral("install.sh"), QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") };

QString runLogCopy()
{
    return QString::fromUtf8(readFile(logCopy)).trimmed();
}

// An installer record makes the wizard ask "Erase existing files" first.
StartupState onlineStartup(bool existingInstallation = false)
{
    StartupState startup = onlineOnlyStartup();
    startup.installerRecordFound = existingInstallation;
    return startup;
}

// Serves the test payload's archive and scripts as one build of the repository,
// signed with the key when one is given; returns the record the manifest holds,
// or an empty one when the archive could not be made.
QJsonObject publishPayload(TestRepository &repository, const Bundle &bundle, const TestSigningKey *key = nullptr)
{
    const QString archivePath = bundle.path(QStringLiteral("served.tbz2"));
    if (!bundle.payload.writeArchive(archivePath).isEmpty())
        return QJsonObject();
    const QByteArray archive = readFile(archivePath);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
    const QJsonObject keys { { QStringLiteral("binary"), QStringLiteral("4.0.4/tessaline.tbz2") },
                             { QStringLiteral("install"), QStringLiteral("4.0.4/install.sh") },
                             { QStringLiteral("uninstall"), QStringLiteral("4.0.4/uninstall.sh") },
                             { QStringLiteral("upgrade"), QStringLiteral("4.0.4/upgrade.sh") } };
    QHash<QString, QPair<QString, QByteArray>> components;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString name = QFileInfo(it.value().toString()).fileName();
        components.insert(
            it.key(),
            { it.value().toString(), it.key() == QLatin1String("binary") ? archive : bundle.payload.scriptText(name) });
    }
    repository.publish(components);
    QJsonObject withHash = keys;
    withHash.insert(QStringLiteral("hash"), hash);
    withHash.insert(QStringLiteral("details"), QStringLiteral("Served with \"quotes\" and $signs"));
    QJsonObject digests;
    for (auto it = components.cbegin(); it != components.cend(); ++it)
        digests.insert(
            it.key(),
            QString::fromLatin1(QCryptographicHash::hash(it.value().second, QCryptographicHash::Sha256).toHex()));
    if (key)
        withHash.insert(QStringLiteral("sha256"), digests);
    const QJsonObject record = testRecord(QStringLiteral("Tessaline SE 4.0.4"), withHash);
    if (key)
        repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), *key);
    else
        repository.setManifest(QJsonArray { record });
    return record;
}

// A tmpfs mounted noexec on a folder of this test's mount namespace, gone with
// the object.
class NoexecMount
{
public:
    explicit NoexecMount(const QString &folder)
        : folder(folder)
        , mounted(QProcess::execute(QStringLiteral("mount"),
                                    { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("noexec,mode=1777"), QStringLiteral("tmpfs"), folder })
                  == 0)
    {
    }
    ~NoexecMount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { folder });
    }
    QString folder;
    bool mounted;
};

const QString runningTitle = QStringLiteral("Installation running");
const QString incompleteText = QStringLiteral("The chosen package has no installation script or no archive.");
const QString noexecText = QStringLiteral(
    "The installation cannot run: the temporary folders (%1, /var/tmp) are on file systems that do not allow "
    "running programs. Set TMPDIR to a folder that does and start the installer again.");

enum Leave { Done, DoneWithoutRestart, CloseWindow };

} // namespace

class TestInstallRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineRoad_data();
    void offlineRoad();
    void onlineRoad_data();
    void onlineRoad();
    void outcomeAndRestart_data();
    void outcomeAndRestart();
    void refusedAuthorisation();
    void runnerCannotStart();
    void withoutSystemActions();
    void withoutSystemActionsChild();
    void incompleteOfflinePayload_data();
    void incompleteOfflinePayload();
    void temporaryFolderNoexec_data();
    void temporaryFolderNoexec();

    // Another local user's attacks.
    void rawLogPathTaken_data();
    void rawLogPathTaken();
    void logCopyPathTaken_data();
    void logCopyPathTaken();
    void closeDuringRun_data();
    void closeDuringRun();
    void outsideMarkupInLogLoadsNothing();

private:
    QByteArray tempFolder;
    bool tempFolderSet = false;
};

void TestInstallRun::initTestCase()
{
    // The runs write /tmp/installer.log and .html, and the other user plants
    // files in /tmp: only in a /tmp of the test's own.
    QVERIFY2(qEnvironmentVariableIsSet("INSTALLER_PRIVATE_NAMESPACE"),
             "run through tests/services/with-polkit.sh --private-tmp, as ctest does");
    QCOMPARE(::geteuid(), 0u);
    tempFolderSet = qEnvironmentVariableIsSet("TMPDIR");
    tempFolder = qgetenv("TMPDIR");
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
}

void TestInstallRun::cleanup()
{
    if (tempFolderSet)
        qputenv("TMPDIR", tempFolder);
    else
        qunsetenv("TMPDIR");
    // Every wizard of the test has gone: so has its run folder.
    QCOMPARE(runFolders(), QStringList());
    const QWidgetList leftOver = QApplication::topLevelWidgets();
    for (QWidget *widget : leftOver)
        QVERIFY2(!widget->isVisible(), widget->metaObject()->className());
}

void TestInstallRun::offlineRoad_data()
{
    QTest::addColumn<QStringList>("scripts"); // in the bundle
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("answer"); // to "Erase existing files"
    QTest::addColumn<QString>("runFirst"); // ahead of install.sh; empty for none

    QTest::addRow("fresh") << allScripts << false << int(QMessageBox::Ok) << QString();
    QTest::addRow("existing, erase") << allScripts << true << int(QMessageBox::Yes) << "uninstall.sh";
    QTest::addRow("existing, keep") << allScripts << true << int(QMessageBox::No) << "upgrade.sh";
    QTest::addRow("existing, keep, install.sh only")
        << QStringList { QStringLiteral("install.sh") } << true << int(QMessageBox::No) << QString();
}

void TestInstallRun::offlineRoad()
{
    QFETCH(QStringList, scripts);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, runFirst);

    Bundle bundle;
    QCOMPARE(bundle.write(scripts), QString());
    InstallRun run(bundle.startup(existing), RecordingSystemActions::Pkexec, QMessageBox::StandardButton(answer));
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
    run.wizard.next();
    QCOMPARE(run.wizard.currentId(), int(FinishedPage));
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), completeText);

    QList<QStringList> calls;
    QStringList log;
    if (!runFirst.isEmpty()) {
        calls << QStringList { bundle.resources(runFirst) };
        log << runFirst + QStringLiteral(": preparing for the new installation");
    }
    const QString uninstall = scripts.contains(QLatin1String("uninstall.sh"))
        ? bundle.resources(QStringLiteral("uninstall.sh"))
        : QStringLiteral("/dev/null");
    calls << QStringList { bundle.resources(QStringLiteral("install.sh")),
                           bundle.resources(QStringLiteral("offline.tbz2")), QStringLiteral("0"),
                           bundle.resources(QStringLiteral("offline.json")), uninstall };
    log << QStringLiteral("install.sh: unpacking the archive") << QStringLiteral("install.sh: unpacked");
    QCOMPARE(bundle.payload.calls(), calls);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(bundle.payload.metaDataCopy(), readFile(bundle.resources(QStringLiteral("offline.json"))));
    QCOMPARE(runLogCopy(), log.join(QLatin1Char('\n')));
    QCOMPARE(run.shownLog().trimmed(), log.join(QLatin1Char('\n')));
    QCOMPARE(run.actions.privilegedCommands.size(), 1);
    QCOMPARE(run.answerer.titles, existing ? QStringList { QStringLiteral("Erase existing files") } : QStringList());
}

void TestInstallRun::onlineRoad_data()
{
    QTest::addColumn<bool>("signedRepository"); // and the maker's key built in
    QTest::addRow("unsigned") << false;
    QTest::addRow("signed") << true;
}

// The online road from a loopback repository: the downloaded scripts run, with
// the record's hash and the record itself as meta data, all from one private
// run folder.
void TestInstallRun::onlineRoad()
{
    QFETCH(bool, signedRepository);
    Bundle bundle;
    QVERIFY(bundle.folder.isValid());
    OnlineRoad road(onlineStartup(), RecordingSystemActions::Pkexec);
    QVERIFY(road.listening);
    const TestSigningKey maker = newTestSigningKey();
    const QJsonObject record = publishPayload(road.repository, bundle, signedRepository ? &maker : nullptr);
    QVERIFY(!record.isEmpty());
    if (signedRepository)
        road.wizard.setRepositoryPublicKey(maker.publicKey);

    QVERIFY(reachInstallingPageOnline(road.wizard));
    QVERIFY(road.waitForRunEnd());
    road.wizard.next();
    QCOMPARE(child<QLabel>(road.wizard, "finalMessageLabel")->text(), completeText);

    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().size(), 5);
    const QString metaData = calls.first().at(3);
    const QStringList expected { road.wizard.componentFilePath(1), road.wizard.componentFilePath(0),
                                 record.value(QStringLiteral("hash")).toString(), metaData,
                                 road.wizard.componentFilePath(2) };
    QCOMPARE(calls.first(), expected);
    QCOMPARE(QJsonDocument::fromJson(bundle.payload.metaDataCopy()).object(), record);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(road.answerer.titles, QStringList());
    QCOMPARE(road.server.requestCount(TestRepository::path(QStringLiteral("meta.json.sig"))), signedRepository ? 1 : 0);

    // Every file of the run is in one folder that only the installer's user
    // may enter, and the script too ran from there.
    const QFileInfo folder(QFileInfo(metaData).path());
    QCOMPARE(folder.path(), QDir::tempPath());
    QVERIFY(folder.fileName().startsWith(QLatin1String("tessaline-run.")));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(folder.filePath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0700));
    for (int stage = 0; stage < 4; ++stage)
        QCOMPARE(QFileInfo(road.wizard.componentFilePath(stage)).path(), folder.filePath());
    QCOMPARE(road.actions.privilegedCommands.size(), 1);
    QVERIFY(
        road.actions.privilegedCommands.first().startsWith(QLatin1Char('\'') + folder.filePath() + QLatin1Char('/')));
}

void TestInstallRun::outcomeAndRestart_data()
{
    QTest::addColumn<int>("ending"); // TestPayload::Ending
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("restarts");

    const QString completed = QStringLiteral("Installation completed");
    const QString installed = QStringLiteral("install.sh: unpacking the archive\ninstall.sh: unpacked");
    QTest::addRow("finished, Done") << int(TestPayload::Finishes) << int(Done) << completed << completeText << installed
                                    << 1;
    QTest::addRow("finished, Done, restart unchecked")
        << int(TestPayload::Finishes) << int(DoneWithoutRestart) << completed << completeText << installed << 0;
    QTest::addRow("finished, window closed")
        << int(TestPayload::Finishes) << int(CloseWindow) << completed << completeText << installed << 1;
    QTest::addRow("aborted, Done") << int(TestPayload::Aborts) << int(Done) << "Installation failed!" << abortedText
                                   << "install.sh: the archive does not unpack" << 0;
}

void TestInstallRun::outcomeAndRestart()
{
    QFETCH(int, ending);
    QFETCH(int, leave);
    QFETCH(QString, result);
    QFETCH(QString, finalText);
    QFETCH(QString, log);
    QFETCH(int, restarts);

    Bundle bundle;
    QCOMPARE(bundle.write(allScripts, TestPayload::Ending(ending)), QString());
    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(run.actions.startedProcesses.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(run.actions.startedProcesses.first()), 5000);
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), result);
    QVERIFY(!child<QLabel>(run.wizard, "installationResultLabel")->isHidden());
    QCOMPARE(runLogCopy(), log);
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), finalText);

    child<QCheckBox>(run.wizard, "restartCheckBox")->setChecked(leave != DoneWithoutRestart);
    if (leave == CloseWindow)
        run.wizard.close();
    else
        run.wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!run.wizard.isVisible());
    QCOMPARE(run.actions.restartRequests, restarts);
    QCOMPARE(run.answerer.titles, QStringList());
}

// polkit refuses the run: nothing of the payload runs, the user is told, and
// Done does not restart.
void TestInstallRun::refusedAuthorisation()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    // The test rule refuses command lines naming this folder, which will hold
    // the wizard's script.
    const QString refusing = bundle.path(QStringLiteral("polkit-refuse"));
    QVERIFY(QDir().mkpath(refusing));
    qputenv("TMPDIR", QFile::encodeName(refusing));

    InstallRun run(bundle.startup(), RecordingSystemActions::PkexecAsNobody);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QTRY_COMPARE(run.answerer.texts, QStringList { refusedAuthorisationText() });
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), QStringLiteral("Installation failed!"));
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

void TestInstallRun::runnerCannotStart()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::CannotStart);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.quitRequested.wait(15000));
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(run.answerer.texts, QStringList { QStringLiteral("Failed to start the install support program(s).") });
    QCOMPARE(run.actions.privilegedCommands.size(), 1);
    QVERIFY(!run.wizard.currentPage()->isComplete());
}

// A wizard that was handed no platform layer stops the program at the run,
// rather than fall back to anything that runs. Seen in a child process: the
// failure ends it.
void TestInstallRun::withoutSystemActions()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEST_BUNDLE_FOLDER"), bundle.folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("withoutSystemActionsChild") });
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(child.readAll().contains("no SystemActions handed in"));
    QVERIFY(bundle.payload.calls().isEmpty());
}

void TestInstallRun::withoutSystemActionsChild()
{
    const QString folder = qEnvironmentVariable("TEST_BUNDLE_FOLDER");
    if (folder.isEmpty())
        QSKIP("run by withoutSystemActions in a process of its own");
    const QString resources = folder + QStringLiteral("/Tessaline Installer.app/Contents/Resources");
    MessageBoxAnswerer answerer;
    InstallerWizard wizard(readStartupState(resources, folder + QStringLiteral("/no-record")));
    QVERIFY(reachInstallingPageOffline(wizard));
    QTest::qWait(10000); // the run starts after 3 s and ends the process
    QFAIL("the run went on without a platform layer");
}

void TestInstallRun::incompleteOfflinePayload_data()
{
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<bool>("archive");

    QTest::addRow("without install.sh") << QStringList { QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") }
                                        << true;
    QTest::addRow("without offline.tbz2") << allScripts << false;
}

// A payload that cannot install is refused before anything is created.
void TestInstallRun::incompleteOfflinePayload()
{
    QFETCH(QStringList, scripts);
    QFETCH(bool, archive);

    Bundle bundle;
    QCOMPARE(bundle.write(scripts), QString());
    if (!archive)
        QVERIFY(QFile::remove(bundle.resources(QStringLiteral("offline.tbz2"))));
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto tmpBefore = QDir(QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.quitRequested.wait(15000));
    QCOMPARE(run.answerer.texts, QStringList { incompleteText });
    QVERIFY(run.actions.privilegedCommands.isEmpty());
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), tmpBefore);
}

void TestInstallRun::temporaryFolderNoexec_data()
{
    QTest::addColumn<bool>("varTmpNoexec");
    QTest::addRow("temporary folder noexec, /var/tmp not") << false;
    QTest::addRow("both noexec") << true;
}

// A temporary folder on a file system mounted noexec (a common hardening) must
// not look like a refused authorisation: the run goes elsewhere, or the user
// is told why it cannot run before any prompt.
void TestInstallRun::temporaryFolderNoexec()
{
    QFETCH(bool, varTmpNoexec);

    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    NoexecMount temporary(folder.path());
    QVERIFY(temporary.mounted);
    std::unique_ptr<NoexecMount> varTmp;
    if (varTmpNoexec) {
        varTmp = std::make_unique<NoexecMount>(QStringLiteral("/var/tmp"));
        QVERIFY(varTmp->mounted);
    }
    qputenv("TMPDIR", QFile::encodeName(folder.path()));

    auto run = std::make_unique<InstallRun>(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run->wizard));
    if (varTmpNoexec) {
        QVERIFY(run->quitRequested.wait(15000));
        QCOMPARE(run->answerer.texts, QStringList { noexecText.arg(folder.path()) });
        QVERIFY(run->actions.privilegedCommands.isEmpty());
        return;
    }
    QVERIFY(run->waitForRunEnd());
    QCOMPARE(child<QLabel>(run->wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
    QCOMPARE(run->actions.privilegedCommands.size(), 1);
    QVERIFY(run->actions.privilegedCommands.first().startsWith(QLatin1String("'/var/tmp/tessaline-run.")));
    QCOMPARE(run->answerer.titles, QStringList());
    // A wizard that goes before it has reaped its run keeps the folder for the
    // run: the page may show the log's end first.
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(run->actions.startedProcesses.first()), 5000);
    run.reset();
    QCOMPARE(runFolders(QStringLiteral("/var/tmp")), QStringList());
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
// user's file there stopped every run. The log now lives in the run folder, and
// whatever is at the old name is left alone.
void TestInstallRun::rawLogPathTaken()
{
    QFETCH(QString, planting);

    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    const QString oldName = QStringLiteral("/tmp/.tessaline_installer.%1").arg(::getpid());
    QCOMPARE(OtherUser::run(planting.arg(oldName)), 0);
    const QStringList before = entries({ oldName });

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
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

    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    for (const QString &path : { logCopy, htmlCopy })
        QCOMPARE(OtherUser::run(planting.arg(path)), 0);
    const QStringList paths { logCopy, htmlCopy, QStringLiteral("/root/.profile") };
    const QStringList before = entries(paths);

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(child<QLabel>(run.wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
    QVERIFY(run.shownLog().contains(QLatin1String("install.sh: unpacked")));
    QCOMPARE(entries(paths), before);
    QCOMPARE(run.answerer.titles, QStringList());
}

void TestInstallRun::closeDuringRun_data()
{
    QTest::addColumn<bool>("escape"); // or the window's close box
    QTest::addRow("Escape") << true;
    QTest::addRow("close box") << false;
}

// Closing the window while the privileged run goes on used to free the run's
// files (temporary files removed with the wizard): another user then claimed
// the downloaded installation script's name, and root ran their file. The
// window now stays until the run has ended, and no name of the run can be
// claimed.
void TestInstallRun::closeDuringRun()
{
    QFETCH(bool, escape);

    Bundle bundle;
    QVERIFY(bundle.folder.isValid());
    // The existing installation is kept: upgrade.sh runs first, and waits.
    auto road = std::make_unique<OnlineRoad>(onlineStartup(true), RecordingSystemActions::Pkexec, QMessageBox::No);
    QVERIFY(road->listening);
    QVERIFY(!publishPayload(road->repository, bundle).isEmpty());
    QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));

    QVERIFY(reachInstallingPageOnline(road->wizard));
    const QString installScript = road->wizard.componentFilePath(1);
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 30000));

    if (escape)
        QTest::keyClick(&road->wizard, Qt::Key_Escape);
    else
        road->wizard.close();
    // What the application does once its window has closed.
    if (!road->wizard.isVisible())
        road.reset();

    // The other user waits for the script's name to be free, then claims it.
    const QString pwned = bundle.path(QStringLiteral("pwned"));
    const QString claim = QStringLiteral("for i in $(seq 50); do [ -e %1 ] || break; sleep 0.1; done; "
                                         "printf '#!/bin/sh\\ntouch %2\\n' > %1 && chmod 755 %1")
                              .arg(singleQuotedForShell(installScript), singleQuotedForShell(pwned));
    const bool claimed = OtherUser::run(claim) == 0;

    QVERIFY(QFile::remove(bundle.payload.holdFile()));
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 2 || QFile::exists(pwned); }, 30000));
    QVERIFY2(!QFile::exists(pwned), "root ran the other user's file");
    QVERIFY(!claimed);
    QCOMPARE(bundle.payload.calls().at(1).first(), installScript);

    QVERIFY(road);
    QVERIFY(road->wizard.isVisible());
    QCOMPARE(road->answerer.titles, QStringList() << QStringLiteral("Erase existing files") << runningTitle);
    QVERIFY(road->waitForRunEnd());
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(road->actions.startedProcesses.first()), 5000);
    road->wizard.close();
    QVERIFY(!road->wizard.isVisible());
}

// Log lines may hold markup, which renders; a resource they name is not read.
void TestInstallRun::outsideMarkupInLogLoadsNothing()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    const QString bait = bundle.path(QStringLiteral("bait"));
    QVERIFY(QDir().mkpath(bait));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(bait + QStringLiteral("/picture.png")));
    QVERIFY(writeFile(bait + QStringLiteral("/style.css"), "p { color: red; }"));
    QVERIFY(writeFile(bundle.payload.logLineFile(),
                      QStringLiteral("<b>bold</b> <img src=\"%1/picture.png\"> "
                                     "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1/style.css\"> "
                                     "<table background=\"%1/picture.png\"><tr><td>cell</td></tr></table>\n")
                          .arg(bait)
                          .toUtf8()));
    FileOpenWatch watch(bait);
    QVERIFY(watch.isValid());

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QVERIFY(run.shownLog().contains(QLatin1String("bold")));
    run.wizard.grab();
    QCOMPARE(watch.opened(), QStringList());
    QVERIFY(readFile(htmlCopy).contains("<img src=\""));
}

INSTALLER_TEST_MAIN(TestInstallRun)
#include "tst_installrun.moc"
