// The release: the payload folders the build takes or refuses, the release
// archive of the bundle unpacked and started, and a bundle without payload.
#include "app/startupstate.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"
#include "wizard/installerwizard.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <utility>

using namespace WizardWalk;

namespace {

const QString bundleName = QStringLiteral("Tessaline Installer.app");
const QStringList payloadNames { QStringLiteral("install.sh"), QStringLiteral("offline.json"),
                                 QStringLiteral("offline.tbz2"), QStringLiteral("uninstall.sh"),
                                 QStringLiteral("upgrade.sh") };

// What the program said on both channels, blanks and line breaks as one blank.
QString saidBy(const ProgramRun &run)
{
    return QString::fromLocal8Bit(run.output + run.errors).simplified();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestRelease : public QObject
{
    Q_OBJECT

private slots:
    void payloadFolder_data();
    void payloadFolder();
    void configureRefusesPayload();
    void releaseArchive();
    void readyArchiveBundle();
    void onlineOnlyBundle();
};

void TestRelease::payloadFolder_data()
{
    QTest::addColumn<QStringList>("entries"); // a name ending in "/" is a folder
    QTest::addColumn<QString>("refusal"); // empty: taken

    const QString json = QStringLiteral("offline.json");
    const QString install = QStringLiteral("install.sh");
    const QString product = QStringLiteral("product/");
    const QString archive = QStringLiteral("offline.tbz2");
    QTest::addRow("a product to pack") << QStringList { json, install, product, QStringLiteral("product/bin") }
                                       << QString();
    QTest::addRow("a ready archive, every script") << payloadNames << QString();
    QTest::addRow("no folder") << QStringList() << QStringLiteral("there is no such folder");
    QTest::addRow("no offline.json") << QStringList { install, product } << QStringLiteral("it has no offline.json");
    QTest::addRow("no install.sh") << QStringList { json, QStringLiteral("uninstall.sh"), product }
                                   << QStringLiteral("it has no install.sh");
    QTest::addRow("install.sh a folder") << QStringList { json, QStringLiteral("install.sh/"), product }
                                         << QStringLiteral("it has no install.sh");
    QTest::addRow("no archive, no product")
        << QStringList { json, install, QStringLiteral("product.tar") }
        << QStringLiteral("it has neither the archive offline.tbz2 nor a folder product/ to pack");
    QTest::addRow("an empty product") << QStringList { json, install, product }
                                      << QStringLiteral("its folder product/ is empty");
    QTest::addRow("archive and product") << QStringList {
        json, install, archive, product
    } << QStringLiteral("it has both offline.tbz2 and product/, and only one of them may be the archive");
}

// The check the build runs on OFFLINE_PAYLOAD_DIR, run as the script a
// release engineer may run before building.
void TestRelease::payloadFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, refusal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString folder = temporary.filePath(QStringLiteral("payload"));
    if (!entries.isEmpty())
        QVERIFY(QDir().mkdir(folder));
    for (const QString &entry : std::as_const(entries)) {
        const QString path = folder + QLatin1Char('/') + entry;
        QVERIFY2(entry.endsWith(QLatin1Char('/')) ? QDir().mkdir(path) : writeFile(path, "#\n"), qPrintable(path));
    }

    const ProgramRun checked = runProgram(QStringLiteral(CMAKE_COMMAND),
                                          { QStringLiteral("-DOFFLINE_PAYLOAD_DIR=") + folder, QStringLiteral("-P"),
                                            QStringLiteral(SOURCE_DIR "/cmake/offlinepayload.cmake") });
    if (refusal.isEmpty()) {
        QVERIFY2(checked.exitCode == 0, qPrintable(saidBy(checked)));
        return;
    }
    QVERIFY2(checked.exitCode != 0, qPrintable(saidBy(checked)));
    QVERIFY2(saidBy(checked).contains(QStringLiteral("OFFLINE_PAYLOAD_DIR is \"%1\", but %2.").arg(folder, refusal)),
             qPrintable(saidBy(checked)));
}

// The build itself stops at configure time on a folder that is no payload.
void TestRelease::configureRefusesPayload()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const ProgramRun configured = runProgram(QStringLiteral(CMAKE_COMMAND),
                                             { QStringLiteral("-S"), QStringLiteral(SOURCE_DIR), QStringLiteral("-B"),
                                               temporary.filePath(QStringLiteral("build")), QStringLiteral("-G"),
                                               QStringLiteral("Ninja"), QStringLiteral("-DBUILD_TESTING=OFF"),
                                               QStringLiteral("-DOFFLINE_PAYLOAD_DIR=" SOURCE_DIR "/samples") });
    QVERIFY2(configured.exitCode != 0, qPrintable(saidBy(configured)));
    QVERIFY2(
        saidBy(configured)
            .contains(QStringLiteral("OFFLINE_PAYLOAD_DIR is \"" SOURCE_DIR "/samples\", but it has no offline.json.")),
        qPrintable(saidBy(configured)));
    QVERIFY(!QFileInfo::exists(temporary.filePath(QStringLiteral("build/build.ninja"))));
}

// cpack makes the archive of the build's bundle; unpacked, the bundle holds
// the same payload with sane modes, and its installer starts and shows its
// first page.
void TestRelease::releaseArchive()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString release = temporary.filePath(QStringLiteral("release"));
    const ProgramRun packed
        = runProgram(QStringLiteral(CPACK_COMMAND), { QStringLiteral("-B"), release }, QStringLiteral(BUILD_DIR));
    QVERIFY2(packed.exitCode == 0, qPrintable(saidBy(packed)));
    const QString flavour
        = QStringLiteral(OFFLINE_PAYLOAD_DIR).isEmpty() ? QStringLiteral("online") : QStringLiteral("offline");
    const QString archive = release + QStringLiteral("/Tessaline-Installer-4.0.4-%1.tar.gz").arg(flavour);
    QVERIFY2(QFileInfo::exists(archive), qPrintable(entriesOf(release).join(QLatin1Char(' '))));

    const QString unpacked = temporary.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkdir(unpacked));
    const ProgramRun untarred
        = runProgram(QStringLiteral("tar"), { QStringLiteral("-C"), unpacked, QStringLiteral("-xzf"), archive });
    QVERIFY2(untarred.exitCode == 0, qPrintable(saidBy(untarred)));
    QCOMPARE(entriesOf(unpacked), QStringList { bundleName });

    const QString bundle = unpacked + QLatin1Char('/') + bundleName;
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    const QString program = bundle + QStringLiteral("/Contents/MacOS/installer");
    const QStringList folders { bundle, bundle + QStringLiteral("/Contents"),
                                bundle + QStringLiteral("/Contents/MacOS"), resources };
    for (const QString &folder : folders)
        QCOMPARE(fileMode(folder), mode_t(0755));
    QCOMPARE(entriesOf(bundle + QStringLiteral("/Contents/MacOS")), QStringList { QStringLiteral("installer") });
    QCOMPARE(fileMode(program), mode_t(0755));
    QCOMPARE(entriesOf(resources), flavour == QLatin1String("offline") ? payloadNames : QStringList());
    const QString built = QStringLiteral(BUILD_DIR "/") + bundleName + QStringLiteral("/Contents/Resources/");
    for (const QString &name : entriesOf(resources)) {
        QCOMPARE(fileMode(resources + QLatin1Char('/') + name), mode_t(0644));
        QCOMPARE(readFile(resources + QLatin1Char('/') + name), readFile(built + name));
    }

    QProcess installer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString painted = temporary.filePath(QStringLiteral("painted"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CLOSE_WHEN_SHOWN));
    environment.insert(QStringLiteral("STARTUP_PAINT_FILE"), painted);
    // Under the sanitizers the preloaded library comes before their runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    installer.setProcessEnvironment(environment);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.start(program, QStringList());
    QVERIFY(installer.waitForFinished(60000));
    QVERIFY2(installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0,
             installer.readAll().constData());
    QVERIFY(!readFile(painted).isEmpty());
}

// A payload folder's own offline.tbz2 is carried as it is, beside the only
// script the folder has.
void TestRelease::readyArchiveBundle()
{
    const QString resources = QStringLiteral(ARCHIVE_PAYLOAD_BUNDLE "/Contents/Resources/");
    QCOMPARE(
        entriesOf(resources),
        QStringList({ QStringLiteral("install.sh"), QStringLiteral("offline.json"), QStringLiteral("offline.tbz2") }));
    for (const QString &name : entriesOf(resources)) {
        QCOMPARE(readFile(resources + name), readFile(QStringLiteral(ARCHIVE_PAYLOAD_DIR "/") + name));
        QCOMPARE(fileMode(resources + name), mode_t(0644));
    }
    QCOMPARE(fileMode(QStringLiteral(ARCHIVE_PAYLOAD_BUNDLE "/Contents/MacOS/installer")), mode_t(0755));
}

// A bundle laid out with an empty setting carries no payload: its installer
// offers the online road only.
void TestRelease::onlineOnlyBundle()
{
    const QString resources = QStringLiteral(ONLINE_ONLY_BUNDLE "/Contents/Resources");
    QVERIFY(QFileInfo(resources).isDir());
    QCOMPARE(entriesOf(resources), QStringList());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const StartupState startup = readStartupState(resources, temporary.filePath(QStringLiteral("record.json")));
    QVERIFY(!startup.offlinePayloadAvailable);

    InstallerWizard wizard(startup);
    QVERIFY(showSourcePage(wizard));
    QVERIFY(child<QLabel>(wizard, "onlineOnlyLabel")->isVisible());
    QVERIFY(!child<QPushButton>(wizard, "offlineInstallButton")->isVisible());
    QVERIFY(child<QPushButton>(wizard, "onlineInstallButton")->isEnabled());
    wizard.hide();
}

INSTALLER_TEST_MAIN(TestRelease)
#include "tst_release.moc"
