// A run through its states on the test platform: the generated script runs as
// this process's user, and the platform can refuse, fail to start, hang or see
// the end late. The real privileged path is proved in tst_installrun.
#include "app/installerapp.h"
#include "install/installationoutcome.h"
#include "platform/privilegedrun.h"
#include "support/fileopenwatch.h"
#include "support/installrun.h"
#include "support/onlineroad.h"
#include "support/testbundle.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WizardWalk;

namespace {

const QString completed = QStringLiteral("Installation completed");
const QString failed = QStringLiteral("Installation failed!");
const QString incompleteText = QStringLiteral("The chosen package has no installation script or no archive.");

enum Leave { Done, DoneWithoutRestart, CloseWindow, Escape };

QString resultText(InstallerWizard &wizard)
{
    return child<QLabel>(wizard, "installationResultLabel")->text();
}

QString finalText(InstallerWizard &wizard)
{
    return child<QLabel>(wizard, "finalMessageLabel")->text();
}

// The folders of runs left in a temporary folder.
QStringList runFolders(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("tessaline-run.*") }, QDir::AllEntries | QDir::Hidden);
}

// Waits with the event loop held: no timer of the wizard's fires meanwhile,
// neither the log monitor's tick nor the run's look at its process.
bool waitHoldingEvents(const std::function<bool()> &condition, int milliseconds = longWaitMs)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The process id that a ShellKilled payload wrote; 0 until it has.
pid_t payloadShell(const TestPayload &payload)
{
    return pid_t(readFile(payload.shellFile()).trimmed().toInt());
}

// The wizard that runWizard shows.
InstallerWizard *shownWizard()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets)
        if (auto *wizard = qobject_cast<InstallerWizard *>(widget); wizard && wizard->isVisible())
            return wizard;
    return nullptr;
}

// A text of many lines, for a log that takes the monitor many turns to read.
QByteArray longLogText(int bytes)
{
    QByteArray text;
    text.reserve(bytes + 64);
    for (int line = 1; text.size() < bytes; ++line)
        text += "line " + QByteArray::number(line) + " of a long log\n";
    return text;
}

} // namespace

class TestRunStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineRoad_data();
    void offlineRoad();
    void outcomeAndRestart_data();
    void outcomeAndRestart();
    void refusedAuthorisation_data();
    void refusedAuthorisation();
    void runnerCannotStart();
    void withoutSystemActions();
    void incompleteOfflinePayload_data();
    void incompleteOfflinePayload();
    void unreadablePayloadFile_data();
    void unreadablePayloadFile();
    void outsideMarkupInLogLoadsNothing();

    void wizardGoesDuringRun();
    void closeOnceRunHasEnded();
    void closeDuringRun_data();
    void closeDuringRun();
    void closeWhileRunHangs();
    void archiveCopyGoneEndsOnlineRun_data();
    void archiveCopyGoneEndsOnlineRun();
    void rootFolderUnsafe();
    void earlyEndIsExplained_data();
    void earlyEndIsExplained();
    void runEndsWithoutMarker_data();
    void runEndsWithoutMarker();
    void lastLinesBeforeProcessEnd();
    void applicationWaitsForRun_data();
    void applicationWaitsForRun();

private:
    // Each test's runs make their folders here, so that a test sees only its own.
    std::unique_ptr<QTemporaryDir> temporary;
};

void TestRunStates::initTestCase()
{
    // The runs write /tmp/installer.log and .html: only in a /tmp of the
    // test's own.
    QVERIFY2(qEnvironmentVariableIsSet("INSTALLER_PRIVATE_TMP"),
             "run through tests/services/private-tmp-run.sh, as ctest does");
}

void TestRunStates::init()
{
    temporary = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/runstates.XXXXXX"));
    QVERIFY(temporary->isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));
}

void TestRunStates::cleanup()
{
    // Every wizard of the test has gone, and with it its run folder.
    if (temporary) {
        QCOMPARE(runFolders(temporary->path()), QStringList());
        temporary.reset();
    }
    qunsetenv("TMPDIR");
    const QWidgetList leftOver = QApplication::topLevelWidgets();
    for (QWidget *widget : leftOver)
        QVERIFY2(!widget->isVisible(), widget->metaObject()->className());
}

void TestRunStates::offlineRoad_data()
{
    QTest::addColumn<QStringList>("scripts"); // in the bundle
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("answer"); // to "Erase existing files"
    QTest::addColumn<QString>("runFirst"); // ahead of install.sh; empty for none

    const QStringList all = TestBundle::allScripts;
    QTest::addRow("fresh") << all << false << int(QMessageBox::Ok) << QString();
    QTest::addRow("existing, erase") << all << true << int(QMessageBox::Yes) << "uninstall.sh";
    QTest::addRow("existing, keep") << all << true << int(QMessageBox::No) << "upgrade.sh";
    QTest::addRow("existing, keep, install.sh only")
        << QStringList { QStringLiteral("install.sh") } << true << int(QMessageBox::No) << QString();
}

void TestRunStates::offlineRoad()
{
    QFETCH(QStringList, scripts);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, runFirst);

    TestBundle bundle;
    QCOMPARE(bundle.write(scripts), QString());
    InstallRun run(bundle.startup(existing), RecordingSystemActions::AsCurrentUser,
                   QMessageBox::StandardButton(answer));
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(resultText(run.wizard), completed);
    run.wizard.next();
    QCOMPARE(run.wizard.currentId(), int(FinishedPage));
    QCOMPARE(finalText(run.wizard), RunTexts::complete);

    // The scripts ran from root's copies, with the copies as their arguments.
    const RootFolder root = run.rootFolder();
    QList<QStringList> calls;
    QStringList log;
    if (!runFirst.isEmpty()) {
        calls << QStringList { root.copyPath(runFirst == QLatin1String("upgrade.sh") ? RunInput::UpgradeScript
                                                                                     : RunInput::UninstallScript) };
        log << runFirst + QStringLiteral(": preparing for the new installation");
    }
    const QString uninstall = scripts.contains(QLatin1String("uninstall.sh")) ? root.copyPath(RunInput::UninstallScript)
                                                                              : QStringLiteral("/dev/null");
    calls << QStringList { root.copyPath(RunInput::InstallScript), root.copyPath(RunInput::Archive),
                           QStringLiteral("0"), root.copyPath(RunInput::MetaData), uninstall };
    log << RunTexts::installed;
    QCOMPARE(bundle.payload.calls(), calls);
    QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
    QCOMPARE(bundle.payload.metaDataCopy(), readFile(bundle.resources(QStringLiteral("offline.json"))));
    QCOMPARE(runLogCopy(), log.join(QLatin1Char('\n')));
    QCOMPARE(run.shownLog().trimmed(), log.join(QLatin1Char('\n')));
    QCOMPARE(run.actions.privilegedCommands.size(), 1);
    QCOMPARE(run.answerer.titles, existing ? QStringList { QStringLiteral("Erase existing files") } : QStringList());
}

void TestRunStates::outcomeAndRestart_data()
{
    QTest::addColumn<int>("ending"); // TestPayload::Ending
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("restarts");

    QTest::addRow("finished, Done") << int(TestPayload::Finishes) << int(Done) << completed << RunTexts::complete
                                    << RunTexts::installed << 1;
    QTest::addRow("finished, Done, restart unchecked") << int(TestPayload::Finishes) << int(DoneWithoutRestart)
                                                       << completed << RunTexts::complete << RunTexts::installed << 0;
    QTest::addRow("finished, window closed") << int(TestPayload::Finishes) << int(CloseWindow) << completed
                                             << RunTexts::complete << RunTexts::installed << 1;
    QTest::addRow("aborted, Done") << int(TestPayload::Aborts) << int(Done) << failed << RunTexts::aborted
                                   << "install.sh: the archive does not unpack" << 0;
}

void TestRunStates::outcomeAndRestart()
{
    QFETCH(int, ending);
    QFETCH(int, leave);
    QFETCH(QString, result);
    QFETCH(QString, finalText);
    QFETCH(QString, log);
    QFETCH(int, restarts);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts, TestPayload::Ending(ending)), QString());
    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(run.actions.startedRuns, 1);
    QTRY_COMPARE_WITH_TIMEOUT(run.actions.endedRuns, 1, longWaitMs);
    QCOMPARE(resultText(run.wizard), result);
    QVERIFY(!child<QLabel>(run.wizard, "installationResultLabel")->isHidden());
    QCOMPARE(runLogCopy(), log);
    run.wizard.next();
    QCOMPARE(::finalText(run.wizard), finalText);

    child<QCheckBox>(run.wizard, "restartCheckBox")->setChecked(leave != DoneWithoutRestart);
    if (leave == CloseWindow)
        run.wizard.close();
    else
        run.wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!run.wizard.isVisible());
    QCOMPARE(run.actions.restartRequests, restarts);
    QCOMPARE(run.answerer.titles, QStringList());
}

void TestRunStates::refusedAuthorisation_data()
{
    QTest::addColumn<int>("runner");
    QTest::addRow("prompt dismissed (126)") << int(RecordingSystemActions::Refuses126);
    QTest::addRow("refused (127)") << int(RecordingSystemActions::Refuses127);
}

// The authorisation is refused: nothing of the payload runs, the user is told,
// and Done does not restart.
void TestRunStates::refusedAuthorisation()
{
    QFETCH(int, runner);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::Runner(runner));
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QTRY_COMPARE_WITH_TIMEOUT(run.answerer.texts, QStringList { refusedAuthorisationText() }, longWaitMs);
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QCOMPARE(resultText(run.wizard), failed);
    QVERIFY(bundle.payload.calls().isEmpty());

    run.wizard.next();
    QCOMPARE(finalText(run.wizard), refusedAuthorisationText());
    QVERIFY(child<QCheckBox>(run.wizard, "restartCheckBox")->isChecked());
    run.wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(run.actions.restartRequests, 0);
    QCOMPARE(run.quitRequested.count(), 0);
}

void TestRunStates::runnerCannotStart()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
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
void TestRunStates::withoutSystemActions()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QProcess child;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TEST_BUNDLE_FOLDER"), bundle.folder.path());
    startTestChild(child, QStringLiteral("runs"), environment);
    QVERIFY(child.waitForFinished(2 * longWaitMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(child.readAll().contains("no SystemActions handed in"));
    QVERIFY(bundle.payload.calls().isEmpty());
}

// withoutSystemActions' child: a wizard given no platform layer reaches the run.
class WithoutSystemActionsChild : public QObject
{
    Q_OBJECT

private slots:
    void runs();
};

void WithoutSystemActionsChild::runs()
{
    const QString folder = qEnvironmentVariable("TEST_BUNDLE_FOLDER");
    const QString resources = folder + QStringLiteral("/Tessaline Installer.app/Contents/Resources");
    MessageBoxAnswerer answerer;
    InstallerWizard wizard(readStartupState(resources, folder + QStringLiteral("/no-record")));
    QVERIFY(reachInstallingPageOffline(wizard));
    // The run starts after 3 s and ends the process; a run started otherwise
    // would be the wizard's child.
    const bool ran = QTest::qWaitFor([&] { return wizard.findChild<PrivilegedRun *>() != nullptr; }, longWaitMs);
    QVERIFY2(!ran, "the run went on without a platform layer");
    QFAIL("the process went on without a platform layer");
}

void TestRunStates::incompleteOfflinePayload_data()
{
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<bool>("archive");

    QTest::addRow("without install.sh") << QStringList { QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") }
                                        << true;
    QTest::addRow("without offline.tbz2") << TestBundle::allScripts << false;
}

// A payload that cannot install is refused before anything is created.
void TestRunStates::incompleteOfflinePayload()
{
    QFETCH(QStringList, scripts);
    QFETCH(bool, archive);

    TestBundle bundle;
    QCOMPARE(bundle.write(scripts), QString());
    if (!archive)
        QVERIFY(QFile::remove(bundle.resources(QStringLiteral("offline.tbz2"))));
    const auto entries
        = [](const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System); };
    const QStringList temporaryBefore = entries(temporary->path());
    const QStringList tmpBefore = entries(QStringLiteral("/tmp"));

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.quitRequested.wait(15000));
    QCOMPARE(run.answerer.texts, QStringList { incompleteText });
    QVERIFY(run.actions.privilegedCommands.isEmpty());
    QCOMPARE(entries(temporary->path()), temporaryBefore);
    QCOMPARE(entries(QStringLiteral("/tmp")), tmpBefore);
}

void TestRunStates::unreadablePayloadFile_data()
{
    QTest::addColumn<QString>("name"); // in the bundle's Resources
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // %1 the file's path

    const QString notRegular = QStringLiteral("The installation cannot run: %1 is not a regular file.");
    QTest::addRow("install.sh a FIFO") << "install.sh"
                                       << "FIFO" << notRegular;
    QTest::addRow("uninstall.sh a folder") << "uninstall.sh"
                                           << "folder" << notRegular;
    // Reading a process's memory from address 0 fails, as a failing disk does.
    QTest::addRow("offline.tbz2 unreadable") << "offline.tbz2"
                                             << "unreadable"
                                             << QStringLiteral("The installation cannot run: %1 cannot be read (%2).")
                                                    .arg(QStringLiteral("%1"), qt_error_string(EIO));
}

// A payload file that cannot be read ended in a temporary-file message that
// named neither the file nor why; the message now names both, and nothing runs.
void TestRunStates::unreadablePayloadFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QString path = bundle.resources(name);
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
        path = QStringLiteral("/proc/%1/mem").arg(::getpid());
    }

    InstallRun run(bundle.startup());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    // Told on entering the page, or once the file has been read.
    QTRY_COMPARE_WITH_TIMEOUT(run.quitRequested.count(), 1, 15000);
    QCOMPARE(run.answerer.texts, QStringList { text.arg(path) });
    QCOMPARE(run.answerer.titles, QStringList { QStringLiteral("Failed!") });
    QVERIFY(run.actions.privilegedCommands.isEmpty());
    QVERIFY(bundle.payload.calls().isEmpty());
}

// Log lines may hold markup, which renders; a resource they name is not read.
void TestRunStates::outsideMarkupInLogLoadsNothing()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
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
    QVERIFY(readFile(QStringLiteral("/tmp/installer.html")).contains("<img src=\""));
}

// The wizard goes while the run may still read its folder (the prompt may
// still be open, and root copies the downloads from there): the folder stays,
// and the run goes on to its end.
void TestRunStates::wizardGoesDuringRun()
{
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));
    // The existing installation is kept: upgrade.sh runs first, and waits.
    auto road
        = std::make_unique<OnlineRoad>(onlineStartup(true), RecordingSystemActions::AsCurrentUser, QMessageBox::No);
    QVERIFY(road->listening);
    QVERIFY(!bundle.publish(road->repository).isEmpty());
    // Root's folder of the run outlives the wizard and its fixture.
    road->wizard.setRootFolderParent(temporary->filePath(QStringLiteral("root")), ::geteuid());
    QVERIFY(reachInstallingPageOnline(road->wizard));
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 15000));
    const QStringList folders = runFolders(temporary->path());
    QCOMPARE(folders.size(), 1);

    road.reset();
    QCOMPARE(runFolders(temporary->path()), folders);
    QVERIFY(QFile::remove(bundle.payload.holdFile()));
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 2; }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.unpackedFiles() == TestPayload::archiveFiles(); }, 15000));
    // Nobody is left to remove it: the test does, with its temporary folder.
    QVERIFY(QDir(temporary->filePath(folders.first())).removeRecursively());
}

// The run has ended, but the platform has not told yet: closing sees the end
// at once, and the window goes with the restart.
void TestRunStates::closeOnceRunHasEnded()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    InstallRun run(bundle.startup(), RecordingSystemActions::EndsLate);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QVERIFY(QTest::qWaitFor([&] { return run.actions.processesHaveExited(); }, 15000));
    QCOMPARE(run.actions.endedRuns, 0);
    run.wizard.next();
    run.wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!run.wizard.isVisible());
    QCOMPARE(run.answerer.titles, QStringList());
    QCOMPARE(run.actions.endedRuns, 1);
    QCOMPARE(run.actions.restartRequests, 1);
}

void TestRunStates::closeDuringRun_data()
{
    QTest::addColumn<bool>("finished"); // the log has ended, the run's process not yet
    QTest::addColumn<int>("leave");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QString>("log");

    const QString upgradedAndInstalled
        = QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed;
    QTest::addRow("finished, Done") << true << int(Done) << 1 << upgradedAndInstalled;
    QTest::addRow("finished, Done, restart unchecked") << true << int(DoneWithoutRestart) << 0 << upgradedAndInstalled;
    QTest::addRow("finished, window closed") << true << int(CloseWindow) << 1 << upgradedAndInstalled;
    // The outcome is not known at the close: nothing to restart for.
    QTest::addRow("running, window closed") << false << int(CloseWindow) << 0 << upgradedAndInstalled;
    QTest::addRow("running, Escape") << false << int(Escape) << 0 << upgradedAndInstalled;
}

// Closing while the run goes on: the window goes at once, the process follows
// the log to its end, a restart decided at the close comes after the run, and
// the run folder goes after the run has ended, not before.
void TestRunStates::closeDuringRun()
{
    QFETCH(bool, finished);
    QFETCH(int, leave);
    QFETCH(int, restarts);
    QFETCH(QString, log);

    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    // The existing installation is kept: upgrade.sh runs first. Online, the
    // run reads the downloads in the run folder.
    auto run
        = std::make_unique<OnlineRoad>(onlineStartup(true), RecordingSystemActions::AsCurrentUser, QMessageBox::No);
    QVERIFY(run->listening);
    QVERIFY(!bundle.publish(run->repository).isEmpty());
    const QString holding = finished ? bundle.path(QStringLiteral("linger")) : bundle.payload.holdFile();
    QVERIFY(writeFile(holding, QByteArray()));
    run->actions.lingerFile = bundle.path(QStringLiteral("linger"));
    QVERIFY(reachInstallingPageOnline(run->wizard));
    if (finished) {
        QVERIFY(run->waitForRunEnd());
        run->wizard.next();
        child<QCheckBox>(run->wizard, "restartCheckBox")->setChecked(leave != DoneWithoutRestart);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 15000));
    }
    const QStringList folders = runFolders(temporary->path());
    QCOMPARE(folders.size(), 1);

    if (leave == Escape)
        QTest::keyClick(&run->wizard, Qt::Key_Escape);
    else if (leave == CloseWindow)
        run->wizard.close();
    else
        run->wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!run->wizard.isVisible());
    QVERIFY(run->wizard.isInstallationRunning());
    QCOMPARE(run->actions.restartRequests, 0);
    QCOMPARE(runFolders(temporary->path()), folders);

    QVERIFY(QFile::remove(holding));
    waitForInstallationEnd(run->wizard);
    QCOMPARE(run->actions.endedRuns, 1);
    QCOMPARE(run->actions.restartRequests, restarts);
    QCOMPARE(run->actions.endedRunsAtRestart, restarts ? QList<int> { 1 } : QList<int>());
    QCOMPARE(runLogCopy(), log);
    QCOMPARE(run->answerer.titles, QStringList { QStringLiteral("Erase existing files") });
    QCOMPARE(runFolders(temporary->path()), folders);
    run.reset();
    QCOMPARE(runFolders(temporary->path()), QStringList());
}

// A run that never ends (a prompt nobody answers) does not hold the window.
void TestRunStates::closeWhileRunHangs()
{
    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    auto run = std::make_unique<OnlineRoad>(onlineStartup(), RecordingSystemActions::Hangs);
    QVERIFY(run->listening);
    QVERIFY(!bundle.publish(run->repository).isEmpty());
    QVERIFY(reachInstallingPageOnline(run->wizard));
    QTRY_COMPARE_WITH_TIMEOUT(run->actions.startedRuns, 1, 15000);
    run->wizard.close();
    QVERIFY(!run->wizard.isVisible());
    QVERIFY(run->wizard.isInstallationRunning());
    QCOMPARE(run->answerer.titles, QStringList());
    QCOMPARE(run->actions.restartRequests, 0);
    // The test ends it as a killed installer would: the folder stays for the
    // run, and the test removes it.
    const QStringList folders = runFolders(temporary->path());
    QCOMPARE(folders.size(), 1);
    run.reset();
    QCOMPARE(runFolders(temporary->path()), folders);
    QVERIFY(QDir(temporary->filePath(folders.first())).removeRecursively());
}

void TestRunStates::archiveCopyGoneEndsOnlineRun_data()
{
    QTest::addColumn<int>("runner");
    QTest::addColumn<bool>("complete");

    QTest::addRow("removed by the payload") << int(RecordingSystemActions::AsCurrentUser) << true;
    // No copy is there before root has made it: that is no disappearance.
    QTest::addRow("not made yet") << int(RecordingSystemActions::Hangs) << false;
}

// Online, the archive's disappearance ends the run as finished: the payload
// runs on root's copy, so it is the copy's, once root has made it.
void TestRunStates::archiveCopyGoneEndsOnlineRun()
{
    QFETCH(int, runner);
    QFETCH(bool, complete);

    TestBundle bundle;
    QVERIFY(bundle.folder.isValid());
    auto run = std::make_unique<OnlineRoad>(onlineStartup(), RecordingSystemActions::Runner(runner));
    QVERIFY(run->listening);
    QVERIFY(!bundle.publish(run->repository, nullptr, TestPayload::RemovesArchive).isEmpty());
    QVERIFY(reachInstallingPageOnline(run->wizard));
    if (complete) {
        QVERIFY(run->waitForRunEnd());
        QCOMPARE(resultText(run->wizard), completed);
        QCOMPARE(bundle.payload.unpackedFiles(), TestPayload::archiveFiles());
        QVERIFY(!QFileInfo::exists(run->rootFolder().copyPath(RunInput::Archive)));
        // The run ended with the copy's disappearance, before its process: a
        // wizard gone meanwhile rightly keeps its run folder for the process.
        QTRY_COMPARE_WITH_TIMEOUT(run->actions.endedRuns, 1, 15000);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(run->actions.startedRuns, 1, 15000);
    // Two ticks of the log monitor.
    auto *logTimer = run->wizard.findChild<QTimer *>(QStringLiteral("installationLogTimer"));
    QVERIFY(logTimer);
    QSignalSpy ticks(logTimer, &QTimer::timeout);
    QVERIFY(QTest::qWaitFor([&] { return ticks.count() >= 2; }, longWaitMs));
    QVERIFY(!run->wizard.currentPage()->isComplete());
    const QStringList folders = runFolders(temporary->path());
    run.reset();
    for (const QString &folder : folders)
        QVERIFY(QDir(temporary->filePath(folder)).removeRecursively());
}

// Root's script stops before it makes its folder when another user could
// change the folder's parent: the run ends without a log, which the installer
// shows as the installation error; nothing of the payload runs.
void TestRunStates::rootFolderUnsafe()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString shared = temporary->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    InstallRun run(bundle.startup());
    run.wizard.setRootFolderParent(shared + QStringLiteral("/root"), ::geteuid());
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(resultText(run.wizard), failed);
    QVERIFY(bundle.payload.calls().isEmpty());
    QVERIFY(!QFileInfo::exists(shared + QStringLiteral("/root")));
    QCOMPARE(run.answerer.titles, QStringList());
    run.wizard.next();
    QCOMPARE(finalText(run.wizard), RunTexts::aborted);
}

void TestRunStates::earlyEndIsExplained_data()
{
    QTest::addColumn<int>("runner");
    QTest::addColumn<bool>("sharedParent"); // root's parent made in a folder anyone may write
    QTest::addColumn<QString>("shown"); // %1 that folder

    QTest::addRow("root refuses its folder") << int(RecordingSystemActions::AsCurrentUser) << true
                                             << "Nothing was installed: %1 may be changed by another user than root.";
    QTest::addRow("root's shell killed before its first write")
        << int(RecordingSystemActions::KilledAtOnce) << false
        << "The installation's process was ended by signal 9 (Killed) before it wrote its log.";
}

// Root's run ends before it wrote a log the user could read: it refused its
// folder, or its shell was killed. The reason used to go to the installer's
// own error output, or nowhere; the run is "Installation failed!" (not a
// refused authorisation), and the view says what is known of its end.
void TestRunStates::earlyEndIsExplained()
{
    QFETCH(int, runner);
    QFETCH(bool, sharedParent);
    QFETCH(QString, shown);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    const QString shared = temporary->filePath(QStringLiteral("shared"));
    InstallRun run(bundle.startup(), RecordingSystemActions::Runner(runner));
    if (sharedParent) {
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
        run.wizard.setRootFolderParent(shared + QStringLiteral("/root"), ::geteuid());
    }
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(run.waitForRunEnd());
    QCOMPARE(resultText(run.wizard), failed);
    QCOMPARE(run.shownLog().trimmed(), shown.arg(shared));
    QVERIFY(bundle.payload.calls().isEmpty());
    QCOMPARE(run.answerer.titles, QStringList());
    run.wizard.next();
    QCOMPARE(finalText(run.wizard), RunTexts::aborted);
}

void TestRunStates::runEndsWithoutMarker_data()
{
    QTest::addColumn<int>("ending"); // TestPayload::Ending
    QTest::addColumn<bool>("closed"); // the window closed during the run
    QTest::addColumn<int>("logBytes"); // written ahead of install.sh's own lines
    QTest::addColumn<QString>("log"); // install.sh's own lines

    const QString unpacking = QStringLiteral("install.sh: unpacking the archive");
    QTest::addRow("no marker") << int(TestPayload::EndsWithoutMarker) << false << 0 << RunTexts::installed;
    QTest::addRow("no marker, window closed")
        << int(TestPayload::EndsWithoutMarker) << true << 0 << RunTexts::installed;
    // Written just before the end: the last read takes the monitor many turns.
    QTest::addRow("no marker, long log, window closed")
        << int(TestPayload::EndsWithoutMarker) << true << 8 * 1024 * 1024 << RunTexts::installed;
    QTest::addRow("shell killed") << int(TestPayload::ShellKilled) << false << 0 << unpacking;
    QTest::addRow("shell killed, window closed") << int(TestPayload::ShellKilled) << true << 0 << unpacking;
}

// The run's process ends, and its log has no end marker (the script stopped
// without one, or root's shell was killed in the middle): the run has failed,
// whether the window is there or not, and the copies hold all the log said.
void TestRunStates::runEndsWithoutMarker()
{
    QFETCH(int, ending);
    QFETCH(bool, closed);
    QFETCH(int, logBytes);
    QFETCH(QString, log);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts, TestPayload::Ending(ending)), QString());
    const QByteArray logText = longLogText(logBytes);
    if (logBytes > 0)
        QVERIFY(writeFile(bundle.payload.logLineFile(), logText));
    // Closed: the existing installation is kept, and upgrade.sh waits until
    // the window has gone.
    if (closed)
        QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));
    InstallRun run(bundle.startup(closed), RecordingSystemActions::AsCurrentUser, QMessageBox::No);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    if (closed) {
        QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 15000));
        run.wizard.close();
        QVERIFY(!run.wizard.isVisible());
        QVERIFY(QFile::remove(bundle.payload.holdFile()));
    }
    if (ending == TestPayload::ShellKilled) {
        QVERIFY(QTest::qWaitFor([&] { return payloadShell(bundle.payload) > 0; }, 15000));
        QCOMPARE(::kill(payloadShell(bundle.payload), SIGKILL), 0);
    }
    if (closed)
        waitForInstallationEnd(run.wizard);
    else
        QVERIFY(run.waitForRunEnd());

    QCOMPARE(run.actions.endedRuns, 1);
    QVERIFY(!run.wizard.isInstallationRunning());
    QVERIFY(run.wizard.page(InstallingPage)->isComplete());
    QCOMPARE(resultText(run.wizard), failed);
    const QString copy = runLogCopy();
    const QString expected = (closed ? QStringLiteral("upgrade.sh: preparing for the new installation\n") : QString())
        + QString::fromUtf8(logText) + log;
    QCOMPARE(copy.size(), expected.size());
    QVERIFY(copy == expected);
    QVERIFY(readFile(QStringLiteral("/tmp/installer.html")).contains(log.section(QLatin1Char('\n'), -1).toUtf8()));
    if (closed) {
        QCOMPARE(run.actions.restartRequests, 0);
        return;
    }
    QVERIFY(run.shownLog().trimmed().endsWith(log));
    run.wizard.next();
    QCOMPARE(finalText(run.wizard), RunTexts::aborted);
    run.wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(run.actions.restartRequests, 0);
    QCOMPARE(run.answerer.titles, QStringList());
}

// The run's last lines and its end marker come after the last tick of the
// log monitor, and the run's process has ended before the next: what the
// window's close finds reaches the copies, and decides the end.
void TestRunStates::lastLinesBeforeProcessEnd()
{
    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    QVERIFY(writeFile(bundle.payload.holdFile(), QByteArray()));
    // The existing installation is kept: upgrade.sh runs first, and waits. The
    // run's end is seen when the close looks for it.
    InstallRun run(bundle.startup(true), RecordingSystemActions::EndsLate, QMessageBox::No);
    QVERIFY(reachInstallingPageOffline(run.wizard));
    QVERIFY(QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 15000));

    QVERIFY(QFile::remove(bundle.payload.holdFile()));
    QVERIFY(waitHoldingEvents([&] { return run.actions.processesHaveExited(); }));
    run.wizard.close();
    QVERIFY(!run.wizard.isVisible());
    waitForInstallationEnd(run.wizard);

    QCOMPARE(run.actions.endedRuns, 1);
    QCOMPARE(runLogCopy(), QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed);
    QVERIFY(run.wizard.page(InstallingPage)->isComplete());
    QCOMPARE(resultText(run.wizard), completed);
}

void TestRunStates::applicationWaitsForRun_data()
{
    QTest::addColumn<bool>("finished"); // the log has ended at the close, the run's process not yet
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QString>("log");

    QTest::addRow("finished, window closed") << true << 1 << RunTexts::installed;
    QTest::addRow("running, window closed")
        << false << 0 << QStringLiteral("upgrade.sh: preparing for the new installation\n") + RunTexts::installed;
}

// The application's own sequence from the shown window to its return, on the
// test platform: the window is closed during the run, and the application
// returns only after the run, with the log followed to its end and a restart
// decided at the close made after the run.
void TestRunStates::applicationWaitsForRun()
{
    QFETCH(bool, finished);
    QFETCH(int, restarts);
    QFETCH(QString, log);

    TestBundle bundle;
    QCOMPARE(bundle.write(TestBundle::allScripts), QString());
    // Finished: the run's process lingers after the log's end. Running: the
    // existing installation is kept, and upgrade.sh waits.
    const QString holding = finished ? bundle.path(QStringLiteral("linger")) : bundle.payload.holdFile();
    QVERIFY(writeFile(holding, QByteArray()));
    MessageBoxAnswerer answerer(QMessageBox::No);
    RecordingSystemActions actions;
    actions.lingerFile = bundle.path(QStringLiteral("linger"));

    // Once the window is shown: the question "Erase existing files" comes
    // before, in a loop of its own.
    bool closedDuringRun = false;
    QTimer user;
    connect(&user, &QTimer::timeout, &answerer, [&] {
        InstallerWizard *wizard = shownWizard();
        if (!wizard)
            return;
        user.stop();
        wizard->setRootFolderParent(temporary->filePath(QStringLiteral("root")), ::geteuid());
        bool reached = reachInstallingPageOffline(*wizard);
        if (reached && finished) {
            reached = QTest::qWaitFor([&] { return wizard->currentPage()->isComplete(); }, 30000);
            wizard->next();
        } else if (reached) {
            reached = QTest::qWaitFor([&] { return bundle.payload.calls().size() == 1; }, 15000);
        }
        closedDuringRun = reached && wizard->isInstallationRunning() && actions.restartRequests == 0;
        wizard->close();
        // Nothing runs the event loop from here but what waits for the run.
        QFile::remove(holding);
    });
    user.start(10);
    QCOMPARE(runWizard(bundle.startup(!finished), actions), 0);

    QVERIFY(closedDuringRun);
    QCOMPARE(actions.endedRuns, 1);
    QCOMPARE(actions.restartRequests, restarts);
    QCOMPARE(actions.endedRunsAtRestart, restarts ? QList<int> { 1 } : QList<int>());
    QCOMPARE(runLogCopy(), log);
    QCOMPARE(answerer.titles, finished ? QStringList() : QStringList { QStringLiteral("Erase existing files") });
}

INSTALLER_TEST_MAIN_WITH_CHILD(TestRunStates, WithoutSystemActionsChild)
#include "tst_runstates.moc"
