// Installation runs end to end: the real wizard runs a real payload as root
// through the real pkexec. Only the restart is recorded instead of made.
#include "app/installerapp.h"
#include "app/startupstate.h"
#include "install/installationoutcome.h"
#include "install/installationscript.h"
#include "support/fileopenwatch.h"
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

const QString noexecText = QStringLiteral(
    "The installation cannot run: the temporary folders (%1, /var/tmp) are on file systems that do not allow "
    "running programs. Set TMPDIR to a folder that does and start the installer again.");

} // namespace

class TestInstallRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineRoad();
    void onlineRoad_data();
    void onlineRoad();
    void refusedAuthorisation();
    void temporaryFolderNoexec_data();
    void temporaryFolderNoexec();

    // Another local user's attacks.
    void rawLogPathTaken_data();
    void rawLogPathTaken();
    void logCopyPathTaken_data();
    void logCopyPathTaken();
    void closeDuringRun_data();
    void closeDuringRun();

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

// The offline road through the real pkexec, the existing installation kept:
// root runs upgrade.sh, then install.sh from the bundle.
void TestInstallRun::offlineRoad()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(true), RecordingSystemActions::Pkexec, QMessageBox::No);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    run.wizard.next();
    QCOMPARE(child<QLabel>(run.wizard, "finalMessageLabel")->text(), RunTexts::complete);
    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0), QStringList { bundle.resources(QStringLiteral("upgrade.sh")) });
    QCOMPARE(calls.at(1).first(), bundle.resources(QStringLiteral("install.sh")));
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(runLogCopy(), QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed);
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
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    OnlineRoad road(onlineStartup(), RecordingSystemActions::Pkexec);
    QVERIFY(road.listening);
    const TestSigningKey maker = newTestSigningKey();
    const QJsonObject record = bundle.publish(road.repository, signedRepository ? &maker : nullptr);
    QVERIFY(!record.isEmpty());
    if (signedRepository)
        road.wizard.setRepositoryPublicKey(maker.publicKey);

    QVERIFY(reachInstallingPageOnline(road.wizard));
    QVERIFY(road.waitForRunEnd());
    road.wizard.next();
    QCOMPARE(child<QLabel>(road.wizard, "finalMessageLabel")->text(), RunTexts::complete);

    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().size(), 5);
    const QString metaData = calls.first().at(3);
    const QStringList expected { road.wizard.componentFilePath(Component::InstallScript),
                                 road.wizard.componentFilePath(Component::Archive),
                                 record.value(QStringLiteral("hash")).toString(), metaData,
                                 road.wizard.componentFilePath(Component::UninstallScript) };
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
        QCOMPARE(QFileInfo(road.wizard.componentFilePath(Component(stage))).path(), folder.filePath());
    QCOMPARE(road.actions.privilegedCommands.size(), 1);
    QVERIFY(
        road.actions.privilegedCommands.first().startsWith(QLatin1Char('\'') + folder.filePath() + QLatin1Char('/')));
}

// polkit refuses the run: nothing of the payload runs, the user is told, and
// Done does not restart.
void TestInstallRun::refusedAuthorisation()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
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

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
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
    const QString command = run->actions.privilegedCommands.first();
    QVERIFY(command.startsWith(QLatin1String("'/var/tmp/tessaline-run.")));
    QCOMPARE(run->answerer.titles, QStringList());
    // The folder this run used, and no other: /var/tmp is the machine's.
    const QString usedFolder = QFileInfo(command.mid(1, command.size() - 2)).path();
    QVERIFY(QFileInfo::exists(usedFolder));
    // A wizard that goes before it has reaped its run keeps the folder for the
    // run: the page may show the log's end first.
    QTRY_VERIFY_WITH_TIMEOUT(run->actions.endedRuns == 1, 5000);
    run.reset();
    QVERIFY(!QFileInfo::exists(usedFolder));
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

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString oldName = QStringLiteral("/tmp/.tessaline_installer.%1").arg(::getpid());
    QCOMPARE(OtherUser::run(planting.arg(oldName)), 0);
    const QStringList before = entries({ oldName });

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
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

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    for (const QString &path : { logCopy, htmlCopy })
        QCOMPARE(OtherUser::run(planting.arg(path)), 0);
    const QStringList paths { logCopy, htmlCopy, QStringLiteral("/root/.profile") };
    const QStringList before = entries(paths);

    InstallRun run(bundle.startup(), RecordingSystemActions::Pkexec);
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
// window now goes at once, the process follows the run to its end, and no
// file of the run can be claimed meanwhile.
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
    const QHash<QString, QString> files {
        { QStringLiteral("installation script"), installScript },
        { QStringLiteral("archive"), road->wizard.componentFilePath(Component::Archive) },
        { QStringLiteral("meta data file"), QDir(runFolder).entryList({ QStringLiteral("meta.json.*") }).value(0) },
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
                         .arg(singleQuotedForShell(runFolder),
                              singleQuotedForShell(files.value(QStringLiteral("raw log"))),
                              singleQuotedForShell(target), singleQuotedForShell(pwned)));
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
    QCOMPARE(calls.at(1).first(), installScript);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(QJsonDocument::fromJson(bundle.payload.metaDataCopy()).object(), record);
    QCOMPARE(runLogCopy(), QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed);
    QCOMPARE(titles, QStringList { QStringLiteral("Erase existing files") });
    QVERIFY(!QFileInfo::exists(runFolder));
}

INSTALLER_TEST_MAIN(TestInstallRun)
#include "tst_installrun.moc"
