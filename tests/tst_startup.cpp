/*
 * Checks the way from the program's own path to the state the installer starts with. The functions
 * under test form a chain: the executable's path gives the bundle's URL, that URL gives the
 * Resources folder, and readStartupState() turns the folder plus the path of an installer record
 * into a StartupState. Most steps are tested alone from tables, where a slot ending in "_data"
 * fills the rows and the slot of the same name runs once per row. One test runs the chain end to
 * end. Tests that need files build them in a temporary folder of their own, so they share nothing
 * on disk.
 */
#include "app/resourcesfolder.h"
#include "app/startupstate.h"
#include "common/buildidentifier.h"
#include "platform/linux/bundlelookup.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Lays out "<parent>/<name>/Contents/Resources" with the given files; a name
// ending in "/" becomes a directory.
QString makeResources(const QString &parent, const QString &name, const QStringList &files,
                      const QByteArray &offlineJson)
{
    // With "/tmp/x" and "I.app" this gives "/tmp/x/I.app/Contents/Resources", the layout that
    // resourcesFolderFor() expects of a bundle.
    const QString resources = parent + QLatin1Char('/') + name + QStringLiteral("/Contents/Resources");
    // mkpath() creates the missing parents too, so the parent folder itself need not exist yet.
    QDir().mkpath(resources);
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(resources + QLatin1Char('/') + file);
            continue;
        }
        // The file is closed when it goes out of scope at the end of each round, so its content is
        // on disk before the folder is read.
        QFile out(resources + QLatin1Char('/') + file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        // Only the manifest gets content. The scripts and the archive stay empty, because the
        // tests look at whether they are there, not at what they hold.
        if (file == QLatin1String("offline.json"))
            out.write(offlineJson);
    }
    return resources;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void buildIdentifier_data();
    // Inside the class this slot hides the free function of the same name, which is why the test
    // below has to call that one as ::buildIdentifier().
    void buildIdentifier();
    void buildIdentifierIgnoresTheSystemLanguage();
    void bundleUrl_data();
    void bundleUrl();
    void resourcesFolder_data();
    void resourcesFolder();
    void runningExecutable();
    void payload_data();
    void payload();
    void bundleWithBlanksFindsItsPayload();
    void builtInAgreements();
    void installerRecord_data();
    void installerRecord();
};

// The dates and times have the form of the compiler's __DATE__ and __TIME__. The identifier is
// year, month and day in two digits each, a hyphen, then hour and minute.
void TestStartup::buildIdentifier_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("identifier");

    // 2017, April and 21 become "170421", and 20:38:11 becomes "2038": the seconds are dropped.
    QTest::addRow("release build") << QStringLiteral("Apr 21 2017") << QStringLiteral("20:38:11")
                                   << QStringLiteral("170421-2038");
    // The compiler pads a one-digit day with a blank.
    QTest::addRow("one-digit day") << QStringLiteral("Jan  5 2026") << QStringLiteral("09:04:00")
                                   << QStringLiteral("260105-0904");
    // The seconds are cut off, not rounded: 23:59:59 stays 2359 and does not run over into the
    // next day and year.
    QTest::addRow("year end") << QStringLiteral("Dec 31 1999") << QStringLiteral("23:59:59")
                              << QStringLiteral("991231-2359");
}

void TestStartup::buildIdentifier()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, identifier);

    QCOMPARE(buildIdentifierFrom(date, time), identifier);
}

// Month names must be read as English ones whatever the default locale is. A parser that used the
// default locale would fail on the two dates chosen here.
void TestStartup::buildIdentifierIgnoresTheSystemLanguage()
{
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString germanResult = buildIdentifierFrom(QStringLiteral("Mar  3 2017"), QStringLiteral("20:38:00"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString frenchResult = buildIdentifierFrom(QStringLiteral("Apr 21 2017"), QStringLiteral("20:38:00"));
    // Restored before the first comparison: a failing QCOMPARE returns from the function at once
    // and would leave the French locale set for the tests that follow.
    QLocale::setDefault(before);

    // "Mar" is no German abbreviation ("Mär"), "Apr" no French one ("avr.").
    QCOMPARE(germanResult, QStringLiteral("170303-2038"));
    QCOMPARE(frenchResult, QStringLiteral("170421-2038"));
    // The identifier of this very build has the same shape.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{6}-\\d{4}$")).match(::buildIdentifier()).hasMatch(),
             qPrintable(::buildIdentifier()));
}

// The bundle is what remains of the path once "Contents/MacOS/<executable>" is taken off its end.
// Where the path does not have that form, an empty URL is expected.
void TestStartup::bundleUrl_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QUrl>("bundle");

    QTest::addRow("bundle") << QStringLiteral("/Applications/Installer.app/Contents/MacOS/installer")
                            << QUrl(QStringLiteral("file:///Applications/Installer.app"));
    QTest::addRow("blanks are percent-encoded")
        << QStringLiteral("/tmp/my folder/Tessaline Installer.app/Contents/MacOS/installer")
        << QUrl(QStringLiteral("file:///tmp/my%20folder/Tessaline%20Installer.app"));
    QTest::addRow("plain build folder") << QStringLiteral("/work/build/installer") << QUrl();
    // A folder called MacOS is not enough: the one above it has to be Contents.
    QTest::addRow("MacOS without Contents") << QStringLiteral("/x/MacOS/installer") << QUrl();
    // An application bundle is a folder named <Name>.app; any other folder
    // holding Contents/MacOS is not one.
    QTest::addRow("Contents/MacOS at the root") << QStringLiteral("/Contents/MacOS/installer") << QUrl();
    QTest::addRow("folder without .app") << QStringLiteral("/opt/Installer/Contents/MacOS/installer") << QUrl();
}

void TestStartup::bundleUrl()
{
    QFETCH(QString, executable);
    QFETCH(QUrl, bundle);

    QCOMPARE(bundleUrlForExecutable(executable), bundle);
}

void TestStartup::resourcesFolder_data()
{
    QTest::addColumn<QUrl>("bundle");
    QTest::addColumn<QString>("resources");

    QTest::addRow("no trailing slash") << QUrl(QStringLiteral("file:///Apps/I.app"))
                                       << QStringLiteral("/Apps/I.app/Contents/Resources");
    // The slash must not be doubled: both spellings of the bundle's URL give the same folder.
    QTest::addRow("trailing slash") << QUrl(QStringLiteral("file:///Apps/I.app/"))
                                    << QStringLiteral("/Apps/I.app/Contents/Resources");
    // "%20" turns into a blank and "%25" into a percent sign, since the result is a path for file
    // access and not a URL. Left encoded, it would name a folder that does not exist.
    QTest::addRow("escapes decoded") << QUrl(QStringLiteral("file:///a%20b/100%25/I.app/"))
                                     << QStringLiteral("/a b/100%/I.app/Contents/Resources");
    // The empty URL that bundleUrlForExecutable() gives outside a bundle still yields a path, one
    // at the root of the file system, rather than an empty string.
    QTest::addRow("no bundle") << QUrl() << QStringLiteral("/Contents/Resources");
}

void TestStartup::resourcesFolder()
{
    QFETCH(QUrl, bundle);
    QFETCH(QString, resources);

    QCOMPARE(resourcesFolderFor(bundle), resources);
}

// The platform's own lookup must name the same file as Qt does, since the bundle is worked out
// from this path.
void TestStartup::runningExecutable()
{
    QCOMPARE(runningExecutablePath(), QCoreApplication::applicationFilePath());
}

void TestStartup::payload_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("offlineJson");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QStringList>("found"); // install, upgrade, uninstall, archive: "" when not found
    QTest::addColumn<QString>("hash");

    // The order matters: index 0 is the manifest, and 1 to 4 follow the order of the "found"
    // column, so a row can name its expectations by index.
    const QStringList all { QStringLiteral("offline.json"), QStringLiteral("install.sh"), QStringLiteral("upgrade.sh"),
                            QStringLiteral("uninstall.sh"), QStringLiteral("offline.tbz2") };
    const QString none;
    QTest::addRow("complete payload") << all << QByteArray(R"({"name":"n","hash":"feed"})") << true
                                      << QStringList { all.at(1), all.at(2), all.at(3), all.at(4) }
                                      << QStringLiteral("0");
    // An empty object is a valid manifest. The payload counts as available because of the manifest
    // alone, even when no script and no archive is there.
    QTest::addRow("empty object, no payload files")
        << QStringList { QStringLiteral("offline.json") } << QByteArray("{}") << true
        << QStringList { none, none, none, none } << none;
    QTest::addRow("install and archive only")
        << QStringList { all.at(0), all.at(1), all.at(4) } << QByteArray("{}") << true
        << QStringList { all.at(1), none, none, all.at(4) } << QStringLiteral("0");
    // Only the existence of the name is asked for, not its type. The trailing slash makes
    // makeResources() create a directory.
    QTest::addRow("a directory named install.sh counts")
        << QStringList { all.at(0), QStringLiteral("install.sh/") } << QByteArray("{}") << true
        << QStringList { all.at(1), none, none, none } << none;
    // This is valid JSON, but the top level has to be an object. All five files are on disk and
    // still none is reported.
    QTest::addRow("array manifest: files are not even looked at")
        << all << QByteArray("[{}]") << false << QStringList { none, none, none, none } << none;
    QTest::addRow("empty manifest") << all << QByteArray() << false << QStringList { none, none, none, none } << none;
    QTest::addRow("broken manifest") << all << QByteArray("{\"name\":") << false
                                     << QStringList { none, none, none, none } << none;
    // mid(1) drops offline.json and keeps the other four files, which are then not reported
    // either.
    QTest::addRow("no manifest") << QStringList(all.mid(1)) << QByteArray() << false
                                 << QStringList { none, none, none, none } << none;
}

void TestStartup::payload()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, offlineJson);
    QFETCH(bool, available);
    QFETCH(QStringList, found);
    QFETCH(QString, hash);

    QTemporaryDir dir;
    const QString resources = makeResources(dir.path(), QStringLiteral("I.app"), files, offlineJson);
    // makeResources() returns an empty string when a file cannot be created. Without this check
    // such a failure would look like a payload that was not found.
    QVERIFY(!resources.isEmpty());
    // The second argument is the installer record's path. It names a file that does not exist, so
    // no record on the machine can play a part.
    const StartupState state = readStartupState(resources, dir.filePath(QStringLiteral("no-record")));

    // An empty name stands for "not found" and must stay empty. Otherwise the expected path would
    // be the Resources folder with a slash behind it.
    const auto path
        = [&](const QString &name) { return name.isEmpty() ? QString() : resources + QLatin1Char('/') + name; };
    // The manifest's path is filled in for every row, also for the one where the file is missing.
    QCOMPARE(state.offlineManifestPath, resources + QStringLiteral("/offline.json"));
    QCOMPARE(state.offlinePayloadAvailable, available);
    QCOMPARE(state.installScriptPath, path(found.at(0)));
    QCOMPARE(state.upgradeScriptPath, path(found.at(1)));
    QCOMPARE(state.uninstallScriptPath, path(found.at(2)));
    QCOMPARE(state.payloadArchivePath, path(found.at(3)));
    QCOMPARE(state.payloadHash, hash);
    if (available && !hash.isEmpty())
        QCOMPARE(state.offlineManifest.value(QStringLiteral("hash")).toString(), QStringLiteral("0"));
    // The script's full path is also entered in the manifest under "install", so code that only
    // gets the manifest can find the script.
    if (available && !found.at(0).isEmpty())
        QCOMPARE(state.offlineManifest.value(QStringLiteral("install")).toString(), path(found.at(0)));
}

// Runs all three steps in a row, with blanks, brackets and a percent sign in the path. An encoding
// or decoding step left out, or done twice, would end in a folder that does not exist.
void TestStartup::bundleWithBlanksFindsItsPayload()
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("Program Files (test) 100%"));
    const QString resources
        = makeResources(parent, QStringLiteral("Tessaline Installer.app"),
                        { QStringLiteral("offline.json"), QStringLiteral("offline.tbz2") }, QByteArray("{}"));
    // No such file is created: the bundle has to be found from the text of the path alone.
    const QString executable = parent + QStringLiteral("/Tessaline Installer.app/Contents/MacOS/installer");

    const QUrl bundle = bundleUrlForExecutable(executable);
    // Makes sure that the URL really is encoded, as the steps after it prove the decoding only
    // then.
    QVERIFY(bundle.toEncoded().contains("%20"));
    const StartupState state = readStartupState(resourcesFolderFor(bundle), dir.filePath(QStringLiteral("no-record")));
    QVERIFY(state.offlinePayloadAvailable);
    QCOMPARE(state.payloadArchivePath, resources + QStringLiteral("/offline.tbz2"));
}

void TestStartup::builtInAgreements()
{
    // Neither path exists, so the agreement texts can only come from the program itself.
    const StartupState state = readStartupState(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent"));
    QVERIFY(!state.offlinePayloadAvailable);
    QVERIFY(state.builtInEulaText.contains(QStringLiteral("End User License Agreement")));
    QVERIFY(state.builtInNdaText.contains(QStringLiteral("Non-Disclosure Agreement")));
    // Decoded as UTF-8: the typographic quotes survive.
    QVERIFY(state.builtInEulaText.contains(QChar(0x201C)));
}

// A record counts as found when something exists at its path, whatever it holds. Links are
// followed, so a link whose target is missing counts as absent.
void TestStartup::installerRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("found");

    QTest::addRow("absent") << QStringLiteral("none") << false;
    QTest::addRow("empty file") << QStringLiteral("empty") << true;
    QTest::addRow("not json") << QStringLiteral("garbage") << true;
    QTest::addRow("directory") << QStringLiteral("directory") << true;
    QTest::addRow("link to a file") << QStringLiteral("link") << true;
    QTest::addRow("dangling link") << QStringLiteral("dangling") << false;
}

void TestStartup::installerRecord()
{
    QFETCH(QString, kind);
    QFETCH(bool, found);

    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.json"));
    const QString target = dir.filePath(QStringLiteral("target"));
    // For "link" the file is created at the target, because the record's own name must still be
    // free when the link is made. Constructing a QFile creates nothing on disk, so the other kinds
    // start without a file.
    QFile file(kind == QLatin1String("link") ? target : record);
    if (kind == QLatin1String("empty") || kind == QLatin1String("garbage") || kind == QLatin1String("link")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            file.write("{not json");
        file.close();
    }
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(record));
    // The link is called "record.json" and points to "target". For "dangling" that target was
    // never created.
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(target, record));

    // The temporary folder serves as the Resources folder too. It holds no manifest, which does
    // not matter here, as only the record's flag is compared.
    QCOMPARE(readStartupState(dir.path(), record).installerRecordFound, found);
}

// The class is defined in a source file and not in a header, so the code moc generates for its
// Q_OBJECT has to be included after it.
INSTALLER_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
