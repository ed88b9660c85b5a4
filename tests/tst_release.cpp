// The release: the payload folders and build settings the build takes or
// refuses, at configure time and again at build time, the release archive of
// the bundle packed twice to the same bytes, unpacked and started, and a
// bundle without payload.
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

// The name holds a blank, so it goes to programs as one argument, and the tar listing in
// sameArchiveTwice() has to join it again after splitting at blanks. The bundle in the build
// folder and the one folder inside the release archive both carry this name.
const QString bundleName = QStringLiteral("Tessaline Installer.app");
// Kept in name order, because the tests compare it directly with what entriesOf() returns, and
// that is sorted. A new name goes into its sorted place. The list also serves makePayload() as
// entries, so a name here must hold no "/", "->" or "=".
const QStringList payloadNames { QStringLiteral("install.sh"), QStringLiteral("offline.json"),
                                 QStringLiteral("offline.tbz2"), QStringLiteral("uninstall.sh"),
                                 QStringLiteral("upgrade.sh") };
// CMAKE_COMMAND is a macro from the build and has to be a string literal for QStringLiteral to
// take it.
const QString cmake = QStringLiteral(CMAKE_COMMAND);

// What the program said on both channels, blanks and line breaks as one blank.
QString saidBy(const ProgramRun &run)
{
    // CMake wraps long messages over several indented lines. With the blanks collapsed, a refusal
    // such as "install.sh is empty" can be looked for as one sentence wherever the line broke. The
    // expected texts therefore have single blanks throughout.
    return QString::fromLocal8Bit(run.output + run.errors).simplified();
}

QStringList entriesOf(const QString &folder)
{
    // One level deep, with hidden files and dangling links included, so that a stray entry shows
    // up in a comparison. A folder that does not exist gives an empty list as well, so an empty
    // result alone does not prove that the folder is there.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a payload file holds unless a row says otherwise: a record the
// installer shows, a script, a bzip2 tar with one entry.
QByteArray goodContent(const QString &name)
{
    // Name, version and a numeric weight are the three members that the refusal rows leave out or
    // spoil one at a time.
    if (name == QLatin1String("offline.json"))
        return R"json({ "name": "Tessaline SE 4.0.4 (release test)", "version": "4.0.4", "weight": 1 })json";
    // Asked before the general ".tbz2" case below, which would otherwise look for offline.tbz2
    // among the release test data.
    if (name == QLatin1String("offline.tbz2"))
        return readFile(QStringLiteral(ARCHIVE_PAYLOAD_DIR "/offline.tbz2"));
    // Any other .tbz2 name is a fixture: "not-a-tar.tbz2" reads tests/data/release/not-a-tar.tbz2.
    if (name.endsWith(QLatin1String(".tbz2")))
        return readFile(QStringLiteral(SOURCE_DIR "/tests/data/release/") + name);
    // Every remaining name ends here, so "product/bin" and "product.tar" hold this script line
    // too; the rows that use them are about the names and not the bytes.
    return "#!/bin/sh\n";
}

// Makes `folder` from entries: "name/" a folder, "name->target" a link,
// "name=fixture" a file holding the fixture's bytes, else a file holding
// `contents`' bytes for the name or good content. An empty list makes nothing.
bool makePayload(const QString &folder, const QStringList &entries, const QVariantMap &contents = {})
{
    // The folder is left out for an empty list so that the row "no folder" can hand the check a
    // path where nothing exists.
    if (!entries.isEmpty() && !QDir().mkpath(folder))
        return false;
    // Entries are made in list order, which is why the rows name "product/" ahead of
    // "product/bin". The first failure returns false and leaves what was made so far; the callers
    // stop the test on it and their temporary folder goes away.
    for (const QString &entry : entries) {
        // The order of these tests decides what an entry is. Only a slash at the very end makes a
        // folder: "install.sh->/nonexistent/install.sh" has slashes inside and still becomes a
        // link.
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir(folder).mkpath(entry))
                return false;
        } else if (entry.contains(QLatin1String("->"))) {
            // "install.sh->real.sh" splits into the link's name at 0 and its target at 1. The
            // target is stored as written, so a relative one is resolved from the folder that
            // holds the link, and it need not exist.
            const QStringList link = entry.split(QStringLiteral("->"));
            if (!QFile::link(link.at(1), folder + QLatin1Char('/') + link.at(0)))
                return false;
        } else if (entry.contains(QLatin1Char('='))) {
            // "offline.tbz2=empty-listing.tbz2" writes offline.tbz2 with the bytes of the fixture
            // empty-listing.tbz2. The contents map is not asked for such an entry.
            const QStringList file = entry.split(QLatin1Char('='));
            if (!writeFile(folder + QLatin1Char('/') + file.at(0), goodContent(file.at(1))))
                return false;
        } else {
            // The test is whether the name is in the map, not whether its value has bytes: an
            // empty value is a wish for a 0-byte file, as in the row "offline.json empty", and
            // must not fall back to the good content.
            const QByteArray bytes
                = contents.contains(entry) ? contents.value(entry).toByteArray() : goodContent(entry);
            if (!writeFile(folder + QLatin1Char('/') + entry, bytes))
                return false;
        }
    }
    return true;
}

// A project of its own that lays out one bundle with add_installer_bundle, as
// the installer's does, from the payload folder given as -DPAYLOAD=; its
// "installer" is a small file, so that it configures and builds in a moment.
bool writeBundleProject(const QString &folder)
{
    // The folder comes first because both files go into it, and the chain stops at the first
    // failure. The raw string is interrupted for SOURCE_DIR, which the preprocessor fills in here,
    // while ${PAYLOAD} and the other ${} names stay in the text for CMake to expand. With NONE as
    // its languages the project needs no compiler.
    return QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/installer"), "#!/bin/sh\n")
        && writeFile(folder + QStringLiteral("/CMakeLists.txt"), R"(cmake_minimum_required(VERSION 3.19)
project(PayloadBundle NONE)
add_executable(installer IMPORTED)
set_target_properties(installer PROPERTIES IMPORTED_LOCATION "${CMAKE_CURRENT_SOURCE_DIR}/installer")
include(")" SOURCE_DIR R"(/cmake/installerbundle.cmake")
add_installer_bundle(bundle "${PAYLOAD}" "${CMAKE_BINARY_DIR}/Test Installer.app")
)");
}

ProgramRun configureBundleProject(const QString &project, const QString &build, const QString &payload)
{
    // PAYLOAD lands in the cache of the build folder, so a later "cmake --build" works on the same
    // payload folder without being told again. The run is handed back unjudged; the caller checks
    // its exit code.
    return runProgram(cmake,
                      { QStringLiteral("-S"), project, QStringLiteral("-B"), build, QStringLiteral("-G"),
                        QStringLiteral("Ninja"), QStringLiteral("-DPAYLOAD=") + payload });
}

// The release target's packing step, run on `bundle` into `folder` at a fixed time.
ProgramRun packRelease(const QString &bundle, const QString &folder, const QString &time)
{
    // env sets SOURCE_DATE_EPOCH for this one run and leaves the test's own environment alone. In
    // script mode CMake wants the -D settings before -P, or the script does not see them.
    // NAME=release is what makes the archive release.tar.gz, the name the tests look for.
    return runProgram(QStringLiteral("env"),
                      { QStringLiteral("SOURCE_DATE_EPOCH=") + time, cmake, QStringLiteral("-DBUNDLE=") + bundle,
                        QStringLiteral("-DOUTPUT_DIR=") + folder, QStringLiteral("-DNAME=release"),
                        QStringLiteral("-DSOURCE_DIR=" SOURCE_DIR), QStringLiteral("-P"),
                        QStringLiteral(SOURCE_DIR "/cmake/releasearchive.cmake") });
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a slot the rows of
// the function with the same name and "_data" at its end, so the two names change together. The
// bundles named by BUILD_DIR, ARCHIVE_PAYLOAD_BUNDLE and ONLINE_ONLY_BUNDLE must have been built
// before; the tests read them and do their own writing in temporary folders, so no slot depends on
// what another left behind.
class TestRelease : public QObject
{
    Q_OBJECT

private slots:
    void payloadFolder_data();
    void payloadFolder();
    void payloadChangedAfterConfigure_data();
    void payloadChangedAfterConfigure();
    void repositorySettings_data();
    void repositorySettings();
    void configure_data();
    void configure();
    void sameArchiveTwice();
    void releaseArchive();
    void readyArchiveBundle();
    void onlineOnlyBundle();
};

void TestRelease::payloadFolder_data()
{
    // The column names and types here have to match the QFETCH lines in payloadFolder(), which
    // looks them up by name while the test runs.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QVariantMap>("contents"); // a file's bytes by name, where not good ones
    QTest::addColumn<QString>("refusal"); // empty: taken

    const QString json = QStringLiteral("offline.json");
    const QString install = QStringLiteral("install.sh");
    const QString product = QStringLiteral("product/");
    const QString archive = QStringLiteral("offline.tbz2");
    // The same three files that readyArchiveBundle() finds in a built bundle. Rows that spoil one
    // file's bytes start from this list, so the other two stay good and the refusal can come from
    // the spoiled file alone.
    const QStringList ready { json, install, archive };
    // Makes a map with one file in it. The name must be among the row's entries too: makePayload()
    // goes through the entries and would pass over a name that stands in the map alone.
    const auto bytes = [&](const QString &name, const QByteArray &content) {
        return QVariantMap { { name, content } };
    };
    // The file product/bin is what makes the product count as something to pack; the row "an empty
    // product" is this one without it.
    QTest::addRow("a product to pack") << QStringList { json, install, product, QStringLiteral("product/bin") }
                                       << QVariantMap() << QString();
    QTest::addRow("a ready archive, every script") << payloadNames << QVariantMap() << QString();
    // The empty list reaches makePayload(), which then makes no folder at all.
    QTest::addRow("no folder") << QStringList() << QVariantMap() << QStringLiteral("there is no such folder");
    QTest::addRow("no offline.json") << QStringList { install, archive } << QVariantMap()
                                     << QStringLiteral("it has no offline.json");
    // The uninstall.sh in the folder shows that another script does not stand in for install.sh.
    QTest::addRow("no install.sh") << QStringList { json, QStringLiteral("uninstall.sh"), archive } << QVariantMap()
                                   << QStringLiteral("it has no install.sh");
    // The slash at the end makes a folder of that name, so the name is present and its kind is
    // wrong.
    QTest::addRow("install.sh a folder") << QStringList { json, QStringLiteral("install.sh/"), archive }
                                         << QVariantMap() << QStringLiteral("install.sh is not a regular file");
    // product.tar is a near miss: its name begins like the folder's, but it is neither
    // offline.tbz2 nor a folder product/.
    QTest::addRow("no archive, no product")
        << QStringList { json, install, QStringLiteral("product.tar") } << QVariantMap()
        << QStringLiteral("it has neither the archive offline.tbz2 nor a folder product/ to pack");
    QTest::addRow("an empty product") << QStringList { json, install, product } << QVariantMap()
                                      << QStringLiteral("its folder product/ is empty");
    // The product has a file in it here, so that the refusal is for having both and not for an
    // empty product/.
    QTest::addRow("archive and product")
        << QStringList { json, install, archive, product, QStringLiteral("product/bin") } << QVariantMap()
        << QStringLiteral("it has both offline.tbz2 and product/, and only one of them may be the archive");

    // offline.json as the installer reads it: the toolkit's reader refuses
    // what CMake's lenient one takes (a trailing comma, text after the object).
    QTest::addRow("offline.json cut short")
        << ready << bytes(json, R"({ "name": "x", )") << QStringLiteral("offline.json is not valid JSON (");
    // The expected text ends at the opening bracket. What follows there is left open, so these
    // rows do not hang on the exact words of a parse error.
    QTest::addRow("offline.json with a trailing comma")
        << ready << bytes(json, R"({ "name": "x", "version": "4.0.4", })")
        << QStringLiteral("offline.json is not valid JSON (");
    QTest::addRow("offline.json with text after it") << ready << bytes(json, R"({ "name": "x", "version": "4.0.4" } x)")
                                                     << QStringLiteral("offline.json is not valid JSON (");
    QTest::addRow("offline.json empty") << ready << bytes(json, "") << QStringLiteral("offline.json is empty");
    // The record inside the array has a name and a version, so the outer brackets are the one
    // thing wrong with it.
    QTest::addRow("offline.json an array")
        << ready << bytes(json, R"([ { "name": "x", "version": "4.0.4" } ])")
        << QStringLiteral("offline.json holds a JSON array, not the object of one build's record");
    QTest::addRow("offline.json without a name")
        << ready << bytes(json, R"({ "version": "4.0.4" })")
        << QStringLiteral("offline.json has no \"name\", which the installer shows on its version page");
    QTest::addRow("offline.json without a version")
        << ready << bytes(json, R"({ "name": "x" })")
        << QStringLiteral("offline.json has no \"version\", which the installer shows on its version page");
    QTest::addRow("offline.json with a weight in words")
        << ready << bytes(json, R"({ "name": "x", "version": "4.0.4", "weight": "light" })")
        << QStringLiteral("offline.json's \"weight\" is not a number");
    QTest::addRow("offline.json naming a script")
        << ready << bytes(json, R"({ "name": "x", "version": "4.0.4", "upgrade": "/usr/bin/upgrade" })")
        << QStringLiteral("offline.json holds \"upgrade\", which the installer sets from the payload's own files");

    // The archive: a bzip2 tar that lists with at least one entry.
    QTest::addRow("a 0-byte archive") << ready << bytes(archive, "") << QStringLiteral("offline.tbz2 is empty");
    // The file keeps its .tbz2 name, so the check has to look at the content to refuse it.
    QTest::addRow("a gzip archive") << ready << bytes(archive, QByteArray::fromHex("1f8b0800000000000003"))
                                    << QStringLiteral("offline.tbz2 is not bzip2-compressed");
    QTest::addRow("bzip2, but no tar") << QStringList { json, install, QStringLiteral("offline.tbz2=not-a-tar.tbz2") }
                                       << QVariantMap()
                                       << QStringLiteral("offline.tbz2 does not list as a tar archive (");
    // The fixture gets past the tests for an empty file, for bzip2 and for a tar listing; what is
    // refused is that the listing names nothing.
    QTest::addRow("a tar without entries")
        << QStringList { json, install, QStringLiteral("offline.tbz2=empty-listing.tbz2") } << QVariantMap()
        << QStringLiteral("offline.tbz2 holds no entry");

    // The scripts: non-empty regular files; a link is refused, not followed.
    QTest::addRow("install.sh empty") << ready << bytes(install, "") << QStringLiteral("install.sh is empty");
    // real.sh holds good content, so it is the link itself that is refused and not what it leads
    // to.
    QTest::addRow("install.sh a link") << QStringList { json, QStringLiteral("real.sh"),
                                                        QStringLiteral("install.sh->real.sh"), archive }
                                       << QVariantMap()
                                       << QStringLiteral("install.sh is a link: put the file itself in the folder");
    // The same message as for a link with a good target: the link has to be noticed before
    // anything asks whether its target exists.
    QTest::addRow("install.sh a dangling link")
        << QStringList { json, QStringLiteral("install.sh->/nonexistent/install.sh"), archive } << QVariantMap()
        << QStringLiteral("install.sh is a link: put the file itself in the folder");
    QTest::addRow("uninstall.sh a link") << QStringList { json, install, QStringLiteral("uninstall.sh->install.sh"),
                                                          archive }
                                         << QVariantMap()
                                         << QStringLiteral("uninstall.sh is a link: put the file itself in the folder");
    QTest::addRow("upgrade.sh empty") << QStringList { json, install, QStringLiteral("upgrade.sh"), archive }
                                      << bytes(QStringLiteral("upgrade.sh"), "")
                                      << QStringLiteral("upgrade.sh is empty");
    // The target is the archive without entries, which has a refusal of its own. Expecting the
    // words about the link fixes the order: the link is refused before its content is looked at.
    QTest::addRow("offline.tbz2 a link") << QStringList { json, install, QStringLiteral("real.tbz2=empty-listing.tbz2"),
                                                          QStringLiteral("offline.tbz2->real.tbz2") }
                                         << QVariantMap()
                                         << QStringLiteral("offline.tbz2 is a link: put the file itself in the folder");
}

// The check that the configure runs on a payload folder (configure() shows
// it wired in), run as the script a release engineer may run before building:
// it takes the folder, or stops with a message naming it and what is wrong,
// and changes nothing in it.
void TestRelease::payloadFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(QVariantMap, contents);
    QFETCH(QString, refusal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString folder = temporary.filePath(QStringLiteral("payload"));
    QVERIFY(makePayload(folder, entries, contents));
    // Taken after makePayload() and before the check runs, so that a difference at the end can
    // only come from the check.
    const QStringList before = treeState(folder);

    const ProgramRun checked = runProgram(cmake,
                                          { QStringLiteral("-DOFFLINE_PAYLOAD_DIR=") + folder, QStringLiteral("-P"),
                                            QStringLiteral(SOURCE_DIR "/cmake/offlinepayload.cmake") });
    if (refusal.isEmpty()) {
        QVERIFY2(checked.exitCode == 0, qPrintable(saidBy(checked)));
        return;
    }
    // The code must be above zero, so a negative one fails the test just as a zero does, and a
    // refusal has to come from a program that ran and said no.
    QVERIFY2(checked.exitCode > 0, qPrintable(saidBy(checked)));
    // A row's refusal is the tail of the full sentence: "install.sh is empty" is looked for as:
    // OFFLINE_PAYLOAD_DIR is "<folder>", but install.sh is empty. Both values go into one arg()
    // call, so a percent sign in the folder's path is not taken for a place to fill. The text is
    // searched for and not compared whole, because CMake puts lines of its own around it.
    QVERIFY2(saidBy(checked).contains(QStringLiteral("OFFLINE_PAYLOAD_DIR is \"%1\", but %2").arg(folder, refusal)),
             qPrintable(saidBy(checked)));
    QCOMPARE(treeState(folder), before);
}

void TestRelease::payloadChangedAfterConfigure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // what it holds afterwards
    QTest::addColumn<bool>("link"); // replaced by a link, older than the bundle, to a file holding them
    QTest::addColumn<QString>("refusal");

    // The empty byte array is written as a file of 0 bytes, so the script is still there by name.
    QTest::addRow("install.sh emptied") << QStringLiteral("install.sh") << QByteArray() << false
                                        << QStringLiteral("install.sh is empty");
    // The link's own time, and that of the file it names, are older than the
    // bundle: the build sees the folder changed.
    QTest::addRow("install.sh replaced by an old link")
        << QStringLiteral("install.sh") << QByteArray("#!/bin/sh\n") << true
        << QStringLiteral("install.sh is a link: put the file itself in the folder");
    QTest::addRow("offline.json made an array")
        << QStringLiteral("offline.json") << QByteArray(R"([ { "name": "x", "version": "4.0.4" } ])") << false
        << QStringLiteral("offline.json holds a JSON array, not the object of one build's record");
    // The name stays offline.tbz2 and only the bytes change, so the build has to read the file
    // again and cannot rely on what the configure found.
    QTest::addRow("offline.tbz2 made text") << QStringLiteral("offline.tbz2") << QByteArray("a release note\n") << false
                                            << QStringLiteral("offline.tbz2 is not bzip2-compressed");
}

// A payload file changed after the configure is caught by the build before it
// lays anything out: the bundle laid out before stays exactly as it was.
void TestRelease::payloadChangedAfterConfigure()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, link);
    QFETCH(QString, refusal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString folder = temporary.filePath(QStringLiteral("payload"));
    const QString project = temporary.filePath(QStringLiteral("project"));
    const QString build = temporary.filePath(QStringLiteral("build"));
    // All five files with good content, so that the configure and the first build pass and
    // whatever fails later comes from the one change below.
    QVERIFY(makePayload(folder, payloadNames));
    QVERIFY(writeBundleProject(project));
    const ProgramRun configured = configureBundleProject(project, build, folder);
    QVERIFY2(configured.exitCode == 0, qPrintable(saidBy(configured)));
    // The same command runs before and after the change, without a configure of the test's own in
    // between.
    const QStringList buildCommand { QStringLiteral("--build"), build };
    const ProgramRun laidOut = runProgram(cmake, buildCommand);
    QVERIFY2(laidOut.exitCode == 0, qPrintable(saidBy(laidOut)));
    // Must be the path that the CMakeLists.txt of writeBundleProject() gives add_installer_bundle,
    // seen from the build folder.
    const QString bundle = build + QStringLiteral("/Test Installer.app");
    const QStringList bundleBefore = treeState(bundle);
    // Makes sure that the first build really carried the payload; otherwise the comparison at the
    // end could hold for a bundle that had nothing in it.
    QCOMPARE(entriesOf(bundle + QStringLiteral("/Contents/Resources")), payloadNames);

    const QString path = folder + QLatin1Char('/') + name;
    if (link) {
        const QString old = folder + QStringLiteral("/install.old"); // not a *.sh: no new configure
        QVERIFY(writeFile(old, bytes));
        // The file has to go first, since QFile::link() does not replace a name that exists.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(old, path));
        // With -h, touch sets the time of the link itself; without it the link would be followed
        // and would keep its new time. Both names are given, so the link and the file it leads to
        // end up equally old. This has to come after the link is made.
        const ProgramRun touched
            = runProgram(QStringLiteral("touch"),
                         { QStringLiteral("-h"), QStringLiteral("-d"), QStringLiteral("2001-01-01"), old, path });
        QVERIFY2(touched.exitCode == 0, qPrintable(saidBy(touched)));
    } else {
        QVERIFY(writeFile(path, bytes));
    }
    // Taken after the change and before the second build, so it holds the changed state that the
    // build must leave as it is.
    const QStringList payloadAfter = treeState(folder);

    const ProgramRun rebuilt = runProgram(cmake, buildCommand);
    QVERIFY2(rebuilt.exitCode > 0, qPrintable(saidBy(rebuilt)));
    // The very sentence payloadFolder() expects from the script, so a refusal reads the same at
    // build time as at configure time.
    QVERIFY2(saidBy(rebuilt).contains(QStringLiteral("OFFLINE_PAYLOAD_DIR is \"%1\", but %2").arg(folder, refusal)),
             qPrintable(saidBy(rebuilt)));
    QCOMPARE(treeState(bundle), bundleBefore);
    QCOMPARE(treeState(folder), payloadAfter);
}

void TestRelease::repositorySettings_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("refusal"); // empty: taken

    // The first line alone, without its line break, since the value goes into a -D argument.
    // Reading it from the sample file keeps the Release rows right when the demo key is replaced.
    const QString demoKey = QString::fromLatin1(
        readFile(QStringLiteral(SOURCE_DIR "/samples/demo-signing-key.pub")).split('\n').constFirst());
    // A value other than the demo key, for the rows that need the maker's own.
    const QString otherKey = QStringLiteral("MCowBQYDK2VwAyEAaaaaaaaaaaaaaaaaaaaaaaaaaaa=");
    // These are whole command line arguments, so a row can put them together freely and
    // repositorySettings() passes them on as they are.
    const QString http = QStringLiteral("-DREPOSITORY_BASE_URL=http://127.0.0.1:8504/tessaline/repo/rvx");
    const QString https = QStringLiteral("-DREPOSITORY_BASE_URL=https://downloads.example.com/tessaline/repo/rvx");
    const QString withDemoKey = QStringLiteral("-DREPOSITORY_PUBLIC_KEY=") + demoKey;
    // The advice that closes the refusals of an unusable address. Rows add it to their own
    // sentence, and saidBy() makes the two read as one text even where the message has line
    // breaks.
    const QString fix
        = QStringLiteral("Write it as https://HOST/PATH, or give http: together with REPOSITORY_PUBLIC_KEY");

    QTest::addRow("https") << QStringList { https } << QString();
    // The counterpart of "Release with the demo key": the same address and build type, taken
    // because the key is another one.
    QTest::addRow("https, Release, the maker's key")
        << QStringList { https, QStringLiteral("-DREPOSITORY_PUBLIC_KEY=") + otherKey,
                         QStringLiteral("-DCMAKE_BUILD_TYPE=Release") }
        << QString();
    // The demo key is good enough here because no Release build is asked for.
    QTest::addRow("http with a key") << QStringList { http, withDemoKey } << QString();
    QTest::addRow("http without a key, said aloud")
        << QStringList { http, QStringLiteral("-DREPOSITORY_UNSIGNED_HTTP=ON") } << QString();
    QTest::addRow("empty") << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=") }
                           << QStringLiteral("REPOSITORY_BASE_URL is empty, and the online installation reads its "
                                             "repository there. ")
            + fix;
    QTest::addRow("no scheme") << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=downloads.example.com/repo") }
                               << QStringLiteral("REPOSITORY_BASE_URL is \"downloads.example.com/repo\", which is no "
                                                 "absolute address: it names no scheme. ")
            + fix;
    QTest::addRow("ftp") << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=ftp://downloads.example.com/repo") }
                         << QStringLiteral("REPOSITORY_BASE_URL is \"ftp://downloads.example.com/repo\": the installer "
                                           "reads its repository over https:, not ftp:. ")
            + fix;
    // The key is given on purpose: it opens the way for http:, as the row "http with a key" shows,
    // but not for other schemes.
    QTest::addRow("file") << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=file:///srv/repo"), withDemoKey }
                          << QStringLiteral("REPOSITORY_BASE_URL is \"file:///srv/repo\": the installer reads its "
                                            "repository over https:, not file:. ")
            + fix;
    QTest::addRow("https without a host") << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=https:///repo") }
                                          << QStringLiteral("REPOSITORY_BASE_URL is \"https:///repo\", which is no "
                                                            "address of a repository folder");
    QTest::addRow("http without a key")
        << QStringList { http }
        << QStringLiteral("a plain http: address, and REPOSITORY_PUBLIC_KEY is empty: anyone on the way could send "
                          "the installer the scripts it runs as root.");
    // The switch given as OFF has to count the same as the switch left out, so the refusal begins
    // with the same words as in the row above.
    QTest::addRow("http without a key, switch off")
        << QStringList { http, QStringLiteral("-DREPOSITORY_UNSIGNED_HTTP=OFF") }
        << QStringLiteral("a plain http: address, and REPOSITORY_PUBLIC_KEY is empty");
    QTest::addRow("Release with the demo key")
        << QStringList { https, withDemoKey, QStringLiteral("-DCMAKE_BUILD_TYPE=Release") }
        << QStringLiteral("REPOSITORY_PUBLIC_KEY holds the demo key of samples/demo-signing-key.pub in a Release "
                          "build: its private half is published");
    // The semicolon parts the items of a CMake list, so this one setting holds two keys. The demo
    // key is refused although a good key stands beside it.
    QTest::addRow("Release with the demo key beside the maker's")
        << QStringList { https, withDemoKey + QLatin1Char(';') + otherKey,
                         QStringLiteral("-DCMAKE_BUILD_TYPE=Release") }
        << QStringLiteral("REPOSITORY_PUBLIC_KEY holds the demo key");
    // The message quotes the item that is wrong, so that it can be found in a list of several
    // keys.
    QTest::addRow("a key mistyped") << QStringList { https, QStringLiteral("-DREPOSITORY_PUBLIC_KEY=abc") }
                                    << QStringLiteral("\"abc\" is not one");
}

// The settings' check that the configure runs, run on its own as a script.
void TestRelease::repositorySettings()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, refusal);
    // The settings go before -P, as CMake wants them in script mode. The script needs no build
    // folder, so the test makes none.
    const ProgramRun checked = runProgram(
        cmake,
        settings + QStringList { QStringLiteral("-P"), QStringLiteral(SOURCE_DIR "/cmake/repositorysettings.cmake") });
    if (refusal.isEmpty()) {
        QVERIFY2(checked.exitCode == 0, qPrintable(saidBy(checked)));
        return;
    }
    QVERIFY2(checked.exitCode > 0, qPrintable(saidBy(checked)));
    QVERIFY2(saidBy(checked).contains(refusal), qPrintable(saidBy(checked)));
}

void TestRelease::configure_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("refusal"); // empty: taken

    // The samples folder exists, so this is not the refusal of a missing folder. The full stop at
    // the end of the expected text shows that the sentence ends there.
    QTest::addRow("a folder that is no payload")
        << QStringList { QStringLiteral("-DOFFLINE_PAYLOAD_DIR=" SOURCE_DIR "/samples") }
        << QStringLiteral("OFFLINE_PAYLOAD_DIR is \"" SOURCE_DIR "/samples\", but it has no offline.json.");
    QTest::addRow("http without a key") << QStringList {
        QStringLiteral("-DREPOSITORY_BASE_URL=http://127.0.0.1:8504/tessaline/repo/rvx")
    } << QStringLiteral("REPOSITORY_BASE_URL is \"http://127.0.0.1:8504/tessaline/repo/rvx\", a plain http: address");
    // The payload folder is set to nothing, which asks for an installer without payload, so that
    // the row is about the address alone.
    QTest::addRow("http without a key, said aloud")
        << QStringList { QStringLiteral("-DREPOSITORY_BASE_URL=http://127.0.0.1:8504/tessaline/repo/rvx"),
                         QStringLiteral("-DREPOSITORY_UNSIGNED_HTTP=ON"), QStringLiteral("-DOFFLINE_PAYLOAD_DIR=") }
        << QString();
}

// The project's own configure runs both checks, and stops before it writes
// any build file.
void TestRelease::configure()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, refusal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString build = temporary.filePath(QStringLiteral("build"));
    // The tests are switched off for this inner configure, and it gets the Qt major version this
    // test was built with, so that it asks for the same Qt. CMake makes the build folder itself.
    const ProgramRun configured
        = runProgram(cmake,
                     QStringList { QStringLiteral("-S"), QStringLiteral(SOURCE_DIR), QStringLiteral("-B"), build,
                                   QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DBUILD_TESTING=OFF"),
                                   QStringLiteral("-DINSTALLER_QT_MAJOR=" INSTALLER_QT_MAJOR) }
                         + settings);
    if (refusal.isEmpty()) {
        QVERIFY2(configured.exitCode == 0, qPrintable(saidBy(configured)));
        // build.ninja is what the Ninja generator writes at its end, so it shows that the
        // configure went all the way. In the refused rows its absence shows that the stop came
        // before.
        QVERIFY(QFileInfo::exists(build + QStringLiteral("/build.ninja")));
        return;
    }
    QVERIFY2(configured.exitCode > 0, qPrintable(saidBy(configured)));
    QVERIFY2(saidBy(configured).contains(refusal), qPrintable(saidBy(configured)));
    QVERIFY(!QFileInfo::exists(build + QStringLiteral("/build.ninja")));
}

// Two copies of the build's bundle, made at different times with other modes
// and another order, pack into the same bytes: names sorted, owner and group
// 0, every time the given one, modes 0755 and 0644, gzip without name or
// time; the folder holds the archive and its sums, nothing else.
void TestRelease::sameArchiveTwice()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString built = QStringLiteral(BUILD_DIR "/") + bundleName;
    const QString first = temporary.filePath(QStringLiteral("first/") + bundleName);
    const QString second = temporary.filePath(QStringLiteral("second/") + bundleName);
    // Only the parent of the first copy is made: cp -R onto a name that does not exist makes the
    // copy under that name, while an existing folder there would receive the bundle inside it.
    QVERIFY(QDir().mkpath(QFileInfo(first).path()));
    // Here the folders are made beforehand, so that Resources exists before MacOS and the order on
    // disk differs from the first copy. In the shell line below, the word "copy" fills $0, which
    // makes the built bundle $1 and this folder $2. The touch comes last because copying files
    // into a folder renews the folder's time.
    QVERIFY(QDir().mkpath(second + QStringLiteral("/Contents/Resources")));
    QCOMPARE(runProgram(QStringLiteral("cp"), { QStringLiteral("-R"), built, first }).exitCode, 0);
    // The second: Resources first, then the program; older times, tighter modes.
    QCOMPARE(runProgram(QStringLiteral("sh"),
                        { QStringLiteral("-c"),
                          QStringLiteral("cp -R \"$1\"/Contents/Resources/. \"$2\"/Contents/Resources/ && "
                                         "cp -R \"$1\"/Contents/MacOS \"$2\"/Contents/ && "
                                         "chmod 0600 \"$2\"/Contents/Resources/* && chmod 0700 \"$2\"/Contents && "
                                         "find \"$2\" -exec touch -d 2001-02-03 {} +"),
                          QStringLiteral("copy"), built, second })
                 .exitCode,
             0);

    const QString time = QStringLiteral("1600000000"); // 2020-09-13 12:26:40 UTC
    const QString release = temporary.filePath(QStringLiteral("release"));
    const QString again = temporary.filePath(QStringLiteral("again"));
    // The copies lie in differently named folders and are packed into different ones, so a path
    // that leaked into the archive would make the two differ. The time is the same for both.
    const ProgramRun packed = packRelease(first, release, time);
    QVERIFY2(packed.exitCode == 0, qPrintable(saidBy(packed)));
    const ProgramRun packedAgain = packRelease(second, again, time);
    QVERIFY2(packedAgain.exitCode == 0, qPrintable(saidBy(packedAgain)));

    const QStringList files { QStringLiteral("release.tar.gz"), QStringLiteral("release.tar.gz.sha256") };
    QCOMPARE(entriesOf(release), files);
    QCOMPARE(entriesOf(again), files);
    const QByteArray archive = readFile(release + QStringLiteral("/release.tar.gz"));
    QVERIFY(archive == readFile(again + QStringLiteral("/release.tar.gz")));
    // Counted from 0, byte 3 of a gzip header holds the flags, where a stored file name would set
    // a bit, and bytes 4 to 7 hold the time. All five must be zero.
    QCOMPARE(archive.mid(3, 5), QByteArray(5, '\0')); // gzip: no name, no time
    // Run inside the release folder, because the sums file is given by its bare name and the
    // archive named in it is looked for from there as well.
    const ProgramRun summed = runProgram(QStringLiteral("sha256sum"), { QStringLiteral("-c"), files.at(1) }, release);
    QVERIFY2(summed.exitCode == 0, qPrintable(saidBy(summed)));

    // UTC makes the listed times comparable with the fixed text below on a machine in any time
    // zone. Numeric owners show as 0/0 instead of names, and the full time brings the seconds.
    const ProgramRun listed = runProgram(QStringLiteral("env"),
                                         { QStringLiteral("TZ=UTC"), QStringLiteral("tar"),
                                           QStringLiteral("--numeric-owner"), QStringLiteral("--full-time"),
                                           QStringLiteral("-tvzf"), release + QStringLiteral("/release.tar.gz") });
    QVERIFY2(listed.exitCode == 0, qPrintable(saidBy(listed)));
    QStringList names;
    // The trim takes off the last line break, which would otherwise give an empty last line and
    // fail the count of fields.
    const QList<QByteArray> lines = listed.output.trimmed().split('\n');
    for (const QByteArray &line : lines) {
        // A line has the mode, owner/group, size, date, time and name, in that order. tar pads the
        // size with blanks, so the empty parts are dropped to keep the positions steady.
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 6, line.constData());
        // The bundle's name is split at its blank, into "Tessaline" at 5 and a part that begins
        // with "Installer.app" at 6, so the rest of the line is joined again.
        const QString name = fields.mid(5).join(QLatin1Char(' '));
        names.append(name);
        QCOMPARE(fields.at(1), QStringLiteral("0/0"));
        QCOMPARE(fields.at(3) + QLatin1Char(' ') + fields.at(4), QStringLiteral("2020-09-13 12:26:40"));
        // tar lists a folder with a slash at its end. Folders and the program get 0755; everything
        // else, the payload's scripts included, gets 0644.
        const bool executable = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1String("/installer"));
        // The first letter tells a folder from a file and is cut off: "drwxr-xr-x" becomes
        // "rwxr-xr-x".
        QCOMPARE(fields.at(0).mid(1), executable ? QStringLiteral("rwxr-xr-x") : QStringLiteral("rw-r--r--"));
    }
    // Sorting a copy and comparing it with the listing checks the order inside the archive without
    // naming the files, so it holds with and without a payload.
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);
    QCOMPARE(names.size(), treeState(built).size() + 1); // and the bundle's own folder
}

// The release target's archive of the build's bundle, unpacked: the bundle
// holds the same payload with sane modes, and its installer starts and shows
// its first page.
void TestRelease::releaseArchive()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString release = temporary.filePath(QStringLiteral("release"));
    // Any fixed time would do here, since this test looks at no times.
    const ProgramRun packed
        = packRelease(QStringLiteral(BUILD_DIR "/") + bundleName, release, QStringLiteral("1492992000"));
    QVERIFY2(packed.exitCode == 0, qPrintable(saidBy(packed)));
    const QString archive = release + QStringLiteral("/release.tar.gz");
    // Follows the payload setting of the build that made the bundle: an empty one means that
    // Resources must be empty, any other that it must hold all five payload names.
    const QString flavour
        = QStringLiteral(OFFLINE_PAYLOAD_DIR).isEmpty() ? QStringLiteral("online") : QStringLiteral("offline");

    const QString unpacked = temporary.filePath(QStringLiteral("unpacked"));
    // tar's -C changes into the folder and does not make it, so it has to exist first.
    QVERIFY(QDir().mkdir(unpacked));
    const ProgramRun untarred
        = runProgram(QStringLiteral("tar"), { QStringLiteral("-C"), unpacked, QStringLiteral("-xzf"), archive });
    QVERIFY2(untarred.exitCode == 0, qPrintable(saidBy(untarred)));
    // The archive must unpack to one folder and scatter nothing beside it.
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
    // Compared with the bundle in the build folder, not with the payload folder, so this is about
    // the way through the archive. For an online bundle the list is empty and the loop does
    // nothing.
    for (const QString &name : entriesOf(resources)) {
        QCOMPARE(fileMode(resources + QLatin1Char('/') + name), mode_t(0644));
        QCOMPARE(readFile(resources + QLatin1Char('/') + name), readFile(built + name));
    }

    // Started through QProcess directly, because this run gets an environment of its own and a
    // limit on its time. Both the environment and the channel mode have to be set before start().
    QProcess installer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The file lies in a fresh temporary folder and does not exist yet, so bytes found in it
    // afterwards come from this run.
    const QString painted = temporary.filePath(QStringLiteral("painted"));
    // Qt's offscreen platform needs no display, so the installer can start on a build machine
    // without one.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CLOSE_WHEN_SHOWN));
    environment.insert(QStringLiteral("STARTUP_PAINT_FILE"), painted);
    // Under the sanitizers the preloaded library comes before their runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    installer.setProcessEnvironment(environment);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.start(program, QStringList());
    // The limit is 60000 ms, one minute. A program that could not be started gives false here too,
    // so this line also catches an installer that does not run.
    QVERIFY(installer.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash is asked about first. The
    // channels are merged, so the message shows what the installer wrote to either.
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
        // Byte for byte against the payload folder itself: an archive that was unpacked and packed
        // again on the way would be likely to differ here.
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
    // Asked first because entriesOf() gives an empty list for a missing folder too, and the next
    // line would then pass without a bundle.
    QVERIFY(QFileInfo(resources).isDir());
    QCOMPARE(entriesOf(resources), QStringList());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // The state is read from the real bundle's folder, and record.json names a file that does not
    // exist, so nothing recorded on the machine running the test can change the outcome.
    const StartupState startup = readStartupState(resources, temporary.filePath(QStringLiteral("record.json")));
    QVERIFY(!startup.offlinePayloadAvailable);

    InstallerWizard wizard(startup);
    // The page has to be on show before the next lines: a widget counts as visible only when its
    // parents are, so on a hidden wizard the label would fail and the hidden offline button would
    // prove nothing.
    QVERIFY(showSourcePage(wizard));
    QVERIFY(child<QLabel>(wizard, "onlineOnlyLabel")->isVisible());
    QVERIFY(!child<QPushButton>(wizard, "offlineInstallButton")->isVisible());
    QVERIFY(child<QPushButton>(wizard, "onlineInstallButton")->isEnabled());
    wizard.hide();
}

// The class with Q_OBJECT stands in this .cpp file, so the output of moc has to be included here,
// after the class; without it the test would not link.
INSTALLER_TEST_MAIN(TestRelease)
#include "tst_release.moc"
