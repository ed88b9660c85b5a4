// Installation runs end to end: the real wizard runs a real payload as root
// through the real pkexec. Only the restart is recorded instead of made.
#include "app/startupstate.h"
#include "install/installationoutcome.h"
#include "install/logfiles.h"
#include "support/modalanswerer.h"
#include "support/onlinewalk.h"
#include "support/recordingsystemactions.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testpayload.h"
#include "support/testrepository.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <unistd.h>

namespace {

const QString completeText = QStringLiteral(
    "Installation is complete.  Please run the \"Tessaline SE\" application found in your Applications "
    "Folder. After you have configured your system please restart.");
const QString abortedText = QStringLiteral("An internal error occurred during installation, please contact "
                                           "technical support or try again after a system reboot.");
const QString logCopy = QStringLiteral("/tmp/installer.log");
const QString htmlCopy = QStringLiteral("/tmp/installer.html");

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Removes whatever is at the path, a link itself rather than its target.
void removeEntry(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// What is at each path, links not followed: compared before and after a run.
QStringList entries(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink())
            result << path + QStringLiteral(": link to ") + info.symLinkTarget();
        else if (info.exists())
            result << path + QStringLiteral(": file holding ") + QString::fromUtf8(readFile(path));
        else
            result << path + QStringLiteral(": nothing");
    }
    return result;
}

template <typename T> T *child(QWizard &wizard, const char *name)
{
    return wizard.findChild<T *>(QLatin1String(name));
}

// The log view's text once the user has pressed "Show / hide details": the view
// starts hidden and is filled when shown.
QString shownLog(QWizard &wizard)
{
    auto *details = child<QPushButton>(wizard, "showHideDetailsButton");
    auto *view = child<QTextEdit>(wizard, "installationLogView");
    if (view->isHidden()) {
        QTest::mousePress(details, Qt::LeftButton);
        QTest::mouseRelease(details, Qt::LeftButton);
    }
    return view->toPlainText();
}

// A temporary folder holding a bundle-like folder with the test payload; the
// payload's scripts act only inside it.
struct Bundle {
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

// The offline road as a user takes it, up to the installing page.
bool reachInstallingPageOffline(InstallerWizard &wizard)
{
    wizard.show();
    if (!QTest::qWaitForWindowExposed(&wizard))
        return false;
    wizard.next();
    auto *offline = child<QPushButton>(wizard, "offlineInstallButton");
    if (wizard.currentId() != SourcePage || !offline)
        return false;
    // The source buttons act when they go down.
    QTest::mousePress(offline, Qt::LeftButton);
    QTest::mouseRelease(offline, Qt::LeftButton);
    child<QCheckBox>(wizard, "eulaAgreeCheckBox")->setChecked(true);
    wizard.next();
    if (wizard.currentId() != SelectVersionPage)
        return false;
    wizard.next();
    return wizard.currentId() == InstallingPage;
}

// The run starts 3 s after the page is entered and the log is read each second.
bool waitForRunEnd(InstallerWizard &wizard)
{
    return QTest::qWaitFor(
        [&] { return wizard.currentId() == InstallingPage && wizard.currentPage()->isComplete(); }, 30000);
}

QString runLogCopy()
{
    return QString::fromUtf8(readFile(logCopy)).trimmed();
}

enum Leave { Done, DoneWithoutRestart, CloseWindow };

} // namespace

class TestInstallRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void offlineRoad_data();
    void offlineRoad();
    void onlineRoad();
    void outcomeAndRestart_data();
    void outcomeAndRestart();
    void refusedAuthorisation();
    void runnerCannotStart();
    void rawLogPathTaken_data();
    void rawLogPathTaken();
    void logCopiesDoNotFollowLinks();

private:
    // The log copies are shared with any real installer run on this machine:
    // what was there waits here until the tests are over.
    QTemporaryDir setAside { QStringLiteral("/tmp/tst_installrun-aside-XXXXXX") };
    QByteArray tempFolder;
    bool tempFolderSet = false;
};

void TestInstallRun::initTestCase()
{
    QVERIFY(setAside.isValid());
    for (const QString &path : { logCopy, htmlCopy }) {
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            QVERIFY(std::rename(QFile::encodeName(path).constData(),
                                QFile::encodeName(setAside.filePath(QFileInfo(path).fileName())).constData())
                    == 0);
    }
    tempFolderSet = qEnvironmentVariableIsSet("TMPDIR");
    tempFolder = qgetenv("TMPDIR");
}

void TestInstallRun::cleanupTestCase()
{
    for (const QString &path : { logCopy, htmlCopy }) {
        const QString kept = setAside.filePath(QFileInfo(path).fileName());
        if (QFileInfo(kept).exists() || QFileInfo(kept).isSymLink())
            std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData());
    }
}

void TestInstallRun::init()
{
    // Every test function's wizard uses the same raw log path: this process's.
    removeEntry(rawLogPathFor(::getpid()));
}

void TestInstallRun::cleanup()
{
    for (const QString &path : { rawLogPathFor(::getpid()), logCopy, htmlCopy })
        removeEntry(path);
    if (tempFolderSet)
        qputenv("TMPDIR", tempFolder);
    else
        qunsetenv("TMPDIR");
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
    ModalAnswerer answerer { QMessageBox::StandardButton(answer) };
    RecordingSystemActions actions;
    InstallerWizard wizard(bundle.startup(existing));
    wizard.setSystemActions(&actions);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(waitForRunEnd(wizard));
    QCOMPARE(child<QLabel>(wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
    wizard.next();
    QCOMPARE(wizard.currentId(), int(FinishedPage));
    QCOMPARE(child<QLabel>(wizard, "finalMessageLabel")->text(), completeText);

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
    QCOMPARE(shownLog(wizard).trimmed(), log.join(QLatin1Char('\n')));
    QCOMPARE(actions.privilegedCommands.size(), 1);
    QCOMPARE(answerer.titles, existing ? QStringList { QStringLiteral("Erase existing files") } : QStringList());
}

// The online road from a loopback repository: the downloaded scripts run, with
// the record's hash and the record itself as meta data.
void TestInstallRun::onlineRoad()
{
    Bundle bundle;
    QVERIFY(bundle.folder.isValid());
    const QString archivePath = bundle.path(QStringLiteral("served.tbz2"));
    QCOMPARE(bundle.payload.writeArchive(archivePath), QString());
    const QByteArray archive = readFile(archivePath);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());

    TestHttpServer server;
    QVERIFY(server.listenPlain());
    TestRepository repository(server);
    const QJsonObject keys { { QStringLiteral("binary"), QStringLiteral("4.0.4/tessaline.tbz2") },
                             { QStringLiteral("install"), QStringLiteral("4.0.4/install.sh") },
                             { QStringLiteral("uninstall"), QStringLiteral("4.0.4/uninstall.sh") },
                             { QStringLiteral("upgrade"), QStringLiteral("4.0.4/upgrade.sh") } };
    QHash<QString, QPair<QString, QByteArray>> components;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString name = QFileInfo(it.value().toString()).fileName();
        components.insert(it.key(),
                          { it.value().toString(), it.key() == QLatin1String("binary")
                                ? archive
                                : bundle.payload.scriptText(name) });
    }
    repository.publish(components);
    QJsonObject withHash = keys;
    withHash.insert(QStringLiteral("hash"), hash);
    withHash.insert(QStringLiteral("details"), QStringLiteral("Served with \"quotes\" and $signs"));
    const QJsonObject record = testRecord(QStringLiteral("Tessaline SE 4.0.4"), withHash);
    repository.setManifest(QJsonArray { record });

    ModalAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard(onlineOnlyStartup());
    wizard.setRepositoryBaseUrl(repository.baseUrl());
    wizard.setSystemActions(&actions);
    QVERIFY(OnlineWalk::chooseOnlineInstallation(wizard));
    QVERIFY(OnlineWalk::leaveProxyPage(wizard));
    QVERIFY(OnlineWalk::agreeToEula(wizard));
    QVERIFY(OnlineWalk::commitVersion(wizard));
    QVERIFY(waitForRunEnd(wizard));
    wizard.next();
    QCOMPARE(child<QLabel>(wizard, "finalMessageLabel")->text(), completeText);

    const QList<QStringList> calls = bundle.payload.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().size(), 5);
    // The meta data file is the wizard's own temporary file.
    const QString metaData = calls.first().at(3);
    QCOMPARE(QFileInfo(metaData).path(), QDir::tempPath());
    const QStringList expected { wizard.componentFilePath(1), wizard.componentFilePath(0), hash, metaData,
                                 wizard.componentFilePath(2) };
    QCOMPARE(calls.first(), expected);
    QCOMPARE(QJsonDocument::fromJson(bundle.payload.metaDataCopy()).object(), record);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(answerer.titles, QStringList());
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
    QTest::addRow("finished, Done") << int(TestPayload::Finishes) << int(Done) << completed << completeText
                                    << installed << 1;
    QTest::addRow("finished, Done, restart unchecked") << int(TestPayload::Finishes) << int(DoneWithoutRestart)
                                                       << completed << completeText << installed << 0;
    QTest::addRow("finished, window closed") << int(TestPayload::Finishes) << int(CloseWindow) << completed
                                             << completeText << installed << 1;
    QTest::addRow("aborted, Done") << int(TestPayload::Aborts) << int(Done) << "Installation failed!"
                                   << abortedText << "install.sh: the archive does not unpack" << 0;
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
    ModalAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard(bundle.startup());
    wizard.setSystemActions(&actions);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(waitForRunEnd(wizard));
    QCOMPARE(actions.startedProcesses.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(actions.startedProcesses.first()), 5000);
    QCOMPARE(child<QLabel>(wizard, "installationResultLabel")->text(), result);
    QVERIFY(!child<QLabel>(wizard, "installationResultLabel")->isHidden());
    QCOMPARE(runLogCopy(), log);
    wizard.next();
    QCOMPARE(child<QLabel>(wizard, "finalMessageLabel")->text(), finalText);

    child<QCheckBox>(wizard, "restartCheckBox")->setChecked(leave != DoneWithoutRestart);
    if (leave == CloseWindow)
        wizard.close();
    else
        wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!wizard.isVisible());
    QCOMPARE(actions.restartRequests, restarts);
    QCOMPARE(answerer.titles, QStringList());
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

    ModalAnswerer answerer;
    RecordingSystemActions actions(RecordingSystemActions::PkexecAsNobody);
    InstallerWizard wizard(bundle.startup());
    wizard.setSystemActions(&actions);
    QSignalSpy quitRequested(&wizard, &InstallerWizard::quitRequested);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(waitForRunEnd(wizard));
    QTRY_COMPARE(answerer.texts, QStringList { refusedAuthorisationText() });
    QCOMPARE(answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(child<QLabel>(wizard, "installationResultLabel")->text(), QStringLiteral("Installation failed!"));
    QCOMPARE(actions.privilegedCommands.size(), 1);
    QVERIFY(actions.privilegedCommands.first().contains(QLatin1String("polkit-refuse")));
    QVERIFY(bundle.payload.calls().isEmpty());

    wizard.next();
    QCOMPARE(child<QLabel>(wizard, "finalMessageLabel")->text(), refusedAuthorisationText());
    QVERIFY(child<QCheckBox>(wizard, "restartCheckBox")->isChecked());
    wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(actions.restartRequests, 0);
    QCOMPARE(quitRequested.count(), 0);
}

void TestInstallRun::runnerCannotStart()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    ModalAnswerer answerer;
    RecordingSystemActions actions(RecordingSystemActions::CannotStart);
    InstallerWizard wizard(bundle.startup());
    wizard.setSystemActions(&actions);
    QSignalSpy quitRequested(&wizard, &InstallerWizard::quitRequested);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(quitRequested.wait(15000));
    QCOMPARE(answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(answerer.texts, QStringList { QStringLiteral("Failed to start the install support program(s).") });
    QCOMPARE(actions.privilegedCommands.size(), 1);
    QVERIFY(!wizard.currentPage()->isComplete());
}

void TestInstallRun::rawLogPathTaken_data()
{
    QTest::addColumn<QString>("planted");

    QTest::addRow("regular file") << "file";
    QTest::addRow("link to a file of the test") << "link";
    QTest::addRow("link to a missing file of the test") << "dangling link";
}

// Whatever holds the raw log's path stops the installation before anything
// runs, and is left as it was.
void TestInstallRun::rawLogPathTaken()
{
    QFETCH(QString, planted);

    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    const QString rawLog = rawLogPathFor(::getpid());
    const QString target = bundle.path(QStringLiteral("target"));
    if (planted == QLatin1String("file"))
        QVERIFY(writeFile(rawLog, "planted\n"));
    else
        QVERIFY(makeLink(target, rawLog));
    if (planted == QLatin1String("link"))
        QVERIFY(writeFile(target, "the link's target\n"));
    const QStringList before = entries({ rawLog, target });

    ModalAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard(bundle.startup());
    wizard.setSystemActions(&actions);
    QSignalSpy quitRequested(&wizard, &InstallerWizard::quitRequested);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(quitRequested.wait(15000));
    QCOMPARE(answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(answerer.texts, QStringList { QStringLiteral("Failed to create installation temporary file (931).") });
    QVERIFY(actions.privilegedCommands.isEmpty());
    QCOMPARE(entries({ rawLog, target }), before);
}

// Links planted at the log copies' paths are neither followed nor replaced,
// and the run goes on.
void TestInstallRun::logCopiesDoNotFollowLinks()
{
    Bundle bundle;
    QCOMPARE(bundle.write(allScripts), QString());
    const QString logTarget = bundle.path(QStringLiteral("log-target"));
    const QString htmlTarget = bundle.path(QStringLiteral("html-target"));
    QVERIFY(writeFile(logTarget, "kept\n"));
    QVERIFY(makeLink(logTarget, logCopy));
    QVERIFY(makeLink(htmlTarget, htmlCopy)); // dangling
    const QStringList paths { logCopy, logTarget, htmlCopy, htmlTarget };
    const QStringList before = entries(paths);

    ModalAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard(bundle.startup());
    wizard.setSystemActions(&actions);
    QVERIFY(reachInstallingPageOffline(wizard));
    QVERIFY(waitForRunEnd(wizard));
    QCOMPARE(child<QLabel>(wizard, "installationResultLabel")->text(), QStringLiteral("Installation completed"));
    QVERIFY(shownLog(wizard).contains(QLatin1String("install.sh: unpacked")));
    QCOMPARE(entries(paths), before);
    QCOMPARE(answerer.titles, QStringList());
}

INSTALLER_TEST_MAIN(TestInstallRun)
#include "tst_installrun.moc"
