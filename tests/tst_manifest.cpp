/*
 * Checks with tables of inputs and expected results how JSON manifests become package records:
 * which repository entries are offered, how a manifest file on disk is read and joined with
 * payload paths, how values turn into text, which package is preselected and when a digest
 * matches. Most tests come in pairs: the _data function fills the rows, and Qt Test then runs the
 * function of the same name once for each row. QFETCH finds a value by column name and type, so
 * the two halves must agree on both. Rows share no state, as each builds its own records or
 * temporary directory.
 */
#include "data/componentdigest.h"
#include "data/manifest.h"
#include "data/packagerecord.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// addColumn and QFETCH carry values in QVariant, so both types have to be known to the meta-type
// system. The declarations must stand outside any namespace and before the first use of the types
// in a table.
Q_DECLARE_METATYPE(PackageRecord)
Q_DECLARE_METATYPE(PayloadFiles)

namespace {

// Malformed text, or JSON that is not an object, gives an empty record instead of an error, so a
// typo in a row's literal shows up only as a failed comparison.
PackageRecord record(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An entry without a name adds an empty string, since recordText gives empty text for a missing
// key. The result therefore has one item per package, in the same order.
QStringList names(const PackageList &packages)
{
    QStringList result;
    for (const PackageRecord &package : packages)
        result.append(recordText(package, QStringLiteral("name")));
    return result;
}

} // namespace

class TestManifest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: one ending in _data is not a test itself but fills the
    // table for its partner, so the two must be renamed together.
    void repositoryManifest_data();
    void repositoryManifest();
    void repositoryEntriesKeepEveryKey();
    void offlineManifest_data();
    void offlineManifest();
    void completeOfflineRecord_data();
    void completeOfflineRecord();
    void valueText_data();
    void valueText();
    void description_data();
    void description();
    void preselection_data();
    void preselection();
    void componentDigest_data();
    void componentDigest();
    void digestsKeptAndWrittenOut();
};

void TestManifest::repositoryManifest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    // Checked apart from valid: an invalid manifest can still hold entries that were accepted. In
    // the rows that mix good and bad entries the bad one comes last, so they do not settle what
    // happens to entries after it.
    QTest::addColumn<QStringList>("offered");

    // Builds an entry with the offered version and both keys an offered entry must have, binary
    // and install. The name goes into the JSON unescaped, so it must not hold quotes or
    // backslashes.
    const auto good = [](const char *name) -> QByteArray {
        return QByteArray(R"({"name":")") + name + R"(","version":"4.0.4","binary":"b","install":"i"})";
    };

    QTest::addRow("empty array") << QByteArray("[]") << true << QStringList();
    QTest::addRow("empty body") << QByteArray() << false << QStringList();
    QTest::addRow("not json") << QByteArray("<html>") << false << QStringList();
    QTest::addRow("top-level object") << QByteArray(R"({"name":"a"})") << false << QStringList();
    QTest::addRow("top-level string") << QByteArray(R"("4.0.4")") << false << QStringList();
    QTest::addRow("top-level number") << QByteArray("404") << false << QStringList();
    QTest::addRow("good entry then a plain string")
        << "[" + good("a") + R"(,"x"])" << false << QStringList { QStringLiteral("a") };
    QTest::addRow("offered entry without install poisons the manifest")
        << "[" + good("a") + R"(,{"version":"4.0.4","binary":"b"}])" << false << QStringList { QStringLiteral("a") };
    QTest::addRow("offered entry without binary")
        << QByteArray(R"([{"version":"4.0.4","install":"i"}])") << false << QStringList();
    // Neither extra entry has binary or install, yet the manifest stays valid, because the version
    // is looked at first. The last one has no version at all and is passed over in the same way.
    QTest::addRow("other versions are passed over unchecked")
        << "[" + good("a") + R"(,{"version":"4.0.3"},{"name":"n"}])" << true << QStringList { QStringLiteral("a") };
    QTest::addRow("only other versions") << QByteArray(R"([{"version":"4.0.3","binary":"b","install":"i"}])") << true
                                         << QStringList();
    // The version has to be the exact string: a trailing blank, a prefix, a JSON number or one
    // more digit each make it another version. None of these entries has binary or install, so
    // matching one by mistake would also turn valid to false.
    QTest::addRow("near-miss versions") << QByteArray(
        R"([{"version":"4.0.4 "},{"version":"v4.0.4"},{"version":4.04},{"version":"4.0.40"}])")
                                        << true << QStringList();
    // The keys only have to be present; their text may be empty.
    QTest::addRow("empty binary text is accepted")
        << QByteArray(R"([{"name":"e","version":"4.0.4","binary":"","install":""}])") << true
        << QStringList { QStringLiteral("e") };
    QTest::addRow("manifest order and duplicate names kept") << "[" + good("z") + "," + good("a") + "," + good("z")
            + "]" << true << QStringList { QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("z") };
}

void TestManifest::repositoryManifest()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(QStringList, offered);

    const RepositoryManifest manifest = parseRepositoryManifest(json);
    QCOMPARE(manifest.valid, valid);
    QCOMPARE(names(manifest.packages), offered);
}

void TestManifest::repositoryEntriesKeepEveryKey()
{
    // The entry has no name and is still offered, so a name is not among the required keys. The
    // null under alpha must survive as a key with a null value, not be dropped.
    const RepositoryManifest manifest = parseRepositoryManifest(
        R"([{"version":"4.0.4","binary":"b","install":"i","zeta":{"x":[1,2]},"alpha":null}])");
    QVERIFY(manifest.valid);
    // Gives an empty record if the list is empty, so a lost entry fails the key comparison instead
    // of reading out of range.
    const PackageRecord entry = manifest.packages.value(0);
    // Keys come out in text order, unknown ones included, for the meta data file.
    QCOMPARE(entry.keys(),
             (QStringList { QStringLiteral("alpha"), QStringLiteral("binary"), QStringLiteral("install"),
                            QStringLiteral("version"), QStringLiteral("zeta") }));
    QCOMPARE(entry.value(QStringLiteral("zeta")).toObject().value(QStringLiteral("x")).toArray().size(), 2);
}

void TestManifest::offlineManifest_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>" leaves the file out
    QTest::addColumn<bool>("available");

    QTest::addRow("missing") << QByteArray("<missing>") << false;
    QTest::addRow("empty file") << QByteArray() << false;
    QTest::addRow("broken json") << QByteArray(R"({"name":)") << false;
    QTest::addRow("array") << QByteArray(R"([{"name":"a"}])") << false;
    // An empty object is a manifest without keys, which is different from having no manifest: the
    // optional holds a value.
    QTest::addRow("empty object") << QByteArray("{}") << true;
    QTest::addRow("record") << QByteArray(R"({"name":"Offline","weight":3})") << true;
}

void TestManifest::offlineManifest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, available);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offline.json"));
    // The file is closed at the end of this block, which flushes its buffer. Reading it while it
    // is still open for writing could find it empty.
    if (content != "<missing>") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const std::optional<PackageRecord> result = readOfflineManifest(path);
    QCOMPARE(result.has_value(), available);
    // The comparison above has already left the function if the optional is unexpectedly empty, so
    // it is dereferenced only when it holds a record.
    if (available)
        QCOMPARE(*result, QJsonDocument::fromJson(content).object());
}

void TestManifest::completeOfflineRecord_data()
{
    QTest::addColumn<PackageRecord>("manifest");
    QTest::addColumn<PayloadFiles>("files");
    QTest::addColumn<PackageRecord>("expected");

    // Every value differs from the payload paths used below, so the expected record shows exactly
    // which keys were replaced.
    const PackageRecord written = record(R"({"name":"n","install":"old-i","upgrade":"old-u",)"
                                         R"("uninstall":"old-x","binary":"old-b","hash":"abc"})");
    QTest::addRow("no files keep the manifest's keys") << written << PayloadFiles {} << written;
    // The paths are given by position: install, upgrade, uninstall, archive. The archive goes into
    // binary, and the name stays as it was.
    QTest::addRow("all files") << written
                               << PayloadFiles { QStringLiteral("/r/install.sh"), QStringLiteral("/r/upgrade.sh"),
                                                 QStringLiteral("/r/uninstall.sh"), QStringLiteral("/r/offline.tbz2") }
                               << record(R"({"name":"n","install":"/r/install.sh","upgrade":"/r/upgrade.sh",)"
                                         R"("uninstall":"/r/uninstall.sh","binary":"/r/offline.tbz2","hash":"0"})");
    // An empty path means there is no such file and leaves its key alone. Replacing binary also
    // turns the hash from "abc" into "0", as the old hash belonged to the old binary value.
    QTest::addRow("archive alone forces hash 0")
        << written << PayloadFiles { {}, {}, {}, QStringLiteral("/r/offline.tbz2") }
        << record(R"({"name":"n","install":"old-i","upgrade":"old-u",)"
                  R"("uninstall":"old-x","binary":"/r/offline.tbz2","hash":"0"})");
    QTest::addRow("script without archive leaves the hash")
        << written << PayloadFiles { QStringLiteral("/r/install.sh"), {}, {}, {} }
        << record(R"({"name":"n","install":"/r/install.sh","upgrade":"old-u",)"
                  R"("uninstall":"old-x","binary":"old-b","hash":"abc"})");
}

// The function changes its first argument in place, so the fetched copy is what gets compared. The
// leading :: is needed because this test has the same name and would hide the free function.
void TestManifest::completeOfflineRecord()
{
    QFETCH(PackageRecord, manifest);
    QFETCH(PayloadFiles, files);
    QFETCH(PackageRecord, expected);

    ::completeOfflineRecord(manifest, files);
    QCOMPARE(manifest, expected);
}

void TestManifest::valueText_data()
{
    QTest::addColumn<PackageRecord>("package");
    QTest::addColumn<QString>("text");
    // Differs from the text column only where the value has no text form: null, object, array or
    // missing key give "0" here and empty text there.
    QTest::addColumn<QString>("hashText");

    QTest::addRow("string") << record(R"({"hash":"ab12"})") << QStringLiteral("ab12") << QStringLiteral("ab12");
    // An empty string stays empty in both columns, so the fallback to "0" depends on the kind of
    // value and not on the text being empty.
    QTest::addRow("empty string") << record(R"({"hash":""})") << QStringLiteral("") << QStringLiteral("");
    QTest::addRow("integer") << record(R"({"hash":42})") << QStringLiteral("42") << QStringLiteral("42");
    QTest::addRow("fraction") << record(R"({"hash":4.25})") << QStringLiteral("4.25") << QStringLiteral("4.25");
    QTest::addRow("negative") << record(R"({"hash":-7})") << QStringLiteral("-7") << QStringLiteral("-7");
    QTest::addRow("true") << record(R"({"hash":true})") << QStringLiteral("true") << QStringLiteral("true");
    QTest::addRow("false") << record(R"({"hash":false})") << QStringLiteral("false") << QStringLiteral("false");
    QTest::addRow("null") << record(R"({"hash":null})") << QStringLiteral("") << QStringLiteral("0");
    QTest::addRow("object") << record(R"({"hash":{"a":1}})") << QStringLiteral("") << QStringLiteral("0");
    QTest::addRow("array") << record(R"({"hash":[1]})") << QStringLiteral("") << QStringLiteral("0");
    QTest::addRow("missing") << record("{}") << QStringLiteral("") << QStringLiteral("0");
}

void TestManifest::valueText()
{
    QFETCH(PackageRecord, package);
    QFETCH(QString, text);
    QFETCH(QString, hashText);

    QCOMPARE(recordText(package, QStringLiteral("hash")), text);
    QCOMPARE(recordHashText(package), hashText);
}

void TestManifest::description_data()
{
    QTest::addColumn<PackageRecord>("package");
    QTest::addColumn<QString>("description");

    QTest::addRow("details") << record(R"({"name":"n","version":"4.0.4","details":"Fast build"})")
                             << QStringLiteral("Fast build");
    // The key being present decides, not its content, so name and version do not step in for empty
    // details.
    QTest::addRow("empty details are shown as they are")
        << record(R"({"name":"n","version":"4.0.4","details":""})") << QStringLiteral("");
    QTest::addRow("name and version") << record(R"({"name":"Build A","version":"4.0.4"})")
                                      << QStringLiteral("Build A 4.0.4");
    // The blank between name and version is put in even when one or both are missing, hence the
    // leading blank here and the single blank for the empty record.
    QTest::addRow("no name") << record(R"({"version":"4.0.4"})") << QStringLiteral(" 4.0.4");
    QTest::addRow("empty record") << PackageRecord() << QStringLiteral(" ");
}

void TestManifest::description()
{
    QFETCH(PackageRecord, package);
    QFETCH(QString, description);

    QCOMPARE(packageDescription(package), description);
}

void TestManifest::preselection_data()
{
    QTest::addColumn<QByteArray>("weights"); // one JSON value per entry; "-" for no key
    QTest::addColumn<int>("preselected");

    QTest::addRow("lowest wins") << QByteArray("5 2 3") << 1;
    QTest::addRow("earliest of equal weights") << QByteArray("5 2 2") << 1;
    QTest::addRow("no weights") << QByteArray("- - -") << -1;
    QTest::addRow("entries without weight are skipped") << QByteArray("- 9 -") << 1;
    // A weight has to be below the int maximum to be chosen, so this package is treated like the
    // one without a weight and the result is -1.
    QTest::addRow("the int maximum is never preselected") << QByteArray("2147483647 -") << -1;
    QTest::addRow("negative weights") << QByteArray("0 -4 -3") << 1;
    QTest::addRow("numbers are rounded") << QByteArray("2 1.4") << 1;
    // 1.5 becomes 2, which ties with the first entry, and the earlier index 0 wins. In the row
    // above, 1.4 becomes 1 and beats 2.
    QTest::addRow("half rounds up, so not below 2") << QByteArray("2 1.5") << 0;
    QTest::addRow("digit text counts") << QByteArray(R"(5 "3")") << 1;
    // Text counts only if it is a whole number throughout: "3a", empty text and "1.0" would each
    // have to be below 5 to win, and none is considered.
    QTest::addRow("other text does not") << QByteArray(R"(5 "3a" "" "1.0")") << 0;
    QTest::addRow("booleans and objects do not") << QByteArray(R"(5 true {} [1] null)") << 0;
    // Such numbers are ignored, not clamped: -3e10 cut to the int minimum would beat 5 and give
    // index 1.
    QTest::addRow("out of 32-bit range") << QByteArray("5 -3e10 1e300") << 0;
}

void TestManifest::preselection()
{
    QFETCH(QByteArray, weights);
    QFETCH(int, preselected);

    PackageList packages;
    // Blanks separate the entries, so no JSON value in a row may contain one.
    for (const QByteArray &weight : weights.split(' ')) {
        PackageRecord package { { QStringLiteral("name"), QStringLiteral("p") } };
        // A JSON document holds an array or object at its top, so the single value is wrapped in
        // an array and taken out again. A "-" leaves the key out, which is not the same as a null
        // weight.
        if (weight != "-")
            package.insert(QStringLiteral("weight"), QJsonDocument::fromJson("[" + weight + "]").array().at(0));
        packages.append(package);
    }
    QCOMPARE(preselectedPackageIndex(packages), preselected);
}

void TestManifest::componentDigest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("digest"); // what the record gives for "binary"; empty: none usable

    const QByteArray digest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    QTest::addRow("lower-case") << QByteArray(R"({"sha256":{"binary":")" + digest + R"("}})") << digest;
    // The record may spell the digest in upper case; it is handed out in lower case.
    QTest::addRow("upper-case") << QByteArray(R"({"sha256":{"binary":")" + digest.toUpper() + R"("}})") << digest;
    QTest::addRow("only another file's") << QByteArray(R"({"sha256":{"install":")" + digest + R"("}})") << QByteArray();
    QTest::addRow("no digests") << QByteArray(R"({"binary":"b"})") << QByteArray();
    QTest::addRow("one digit short") << QByteArray(R"({"sha256":{"binary":")" + digest.chopped(1) + R"("}})")
                                     << QByteArray();
    QTest::addRow("one digit long") << QByteArray(R"({"sha256":{"binary":")" + digest + R"(0"}})") << QByteArray();
    // The length is right at 64 characters, so only the check of each digit can reject this one.
    QTest::addRow("not hex") << QByteArray(R"({"sha256":{"binary":")" + digest.chopped(1) + R"(g"}})") << QByteArray();
    // The blank is not trimmed away; it makes the text unusable as a digest.
    QTest::addRow("blank around") << QByteArray(R"({"sha256":{"binary":" )" + digest + R"("}})") << QByteArray();
    QTest::addRow("a number") << QByteArray(R"({"sha256":{"binary":12}})") << QByteArray();
    QTest::addRow("digests as a string") << QByteArray(R"({"sha256":")" + digest + R"("})") << QByteArray();
    QTest::addRow("digests as an array") << QByteArray(R"({"sha256":[")" + digest + R"("]})") << QByteArray();
}

void TestManifest::componentDigest()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, digest);

    const PackageRecord entry = record(json.constData());
    const QString binary = QStringLiteral("binary");
    QCOMPARE(recordSha256(entry, binary), digest);
    // A record without a usable digest matches nothing, not even an empty one.
    QCOMPARE(componentMatchesRecord(entry, binary, digest), !digest.isEmpty());
    // The digest being compared may be in either case, whatever case the record uses.
    QCOMPARE(componentMatchesRecord(entry, binary, digest.toUpper()), !digest.isEmpty());
    QVERIFY(!componentMatchesRecord(entry, binary, QByteArray()));
    QVERIFY(!componentMatchesRecord(entry, binary, QByteArray(64, '0')));
}

// The added key passes the manifest rules untouched, so an installer that
// does not know it offers the same builds and writes the key out again.
void TestManifest::digestsKeptAndWrittenOut()
{
    PackageRecord entry = record(R"({"version":"4.0.4","binary":"b","install":"i","hash":"abc"})");
    setRecordSha256(entry, QStringLiteral("binary"), QByteArray(64, 'a'));
    // Adding a second digest must keep the first, which the check of binary further down confirms.
    setRecordSha256(entry, QStringLiteral("install"), QByteArray(64, 'b'));
    // The entry goes out as JSON text and is parsed again, so the comparisons below cover writing
    // as well as reading.
    const RepositoryManifest manifest = parseRepositoryManifest(QJsonDocument(QJsonArray { entry }).toJson());
    QVERIFY(manifest.valid);
    QCOMPARE(manifest.packages.size(), 1);
    QCOMPARE(manifest.packages.at(0), entry);
    QCOMPARE(recordSha256(manifest.packages.at(0), QStringLiteral("binary")), QByteArray(64, 'a'));
    QCOMPARE(recordSha256(manifest.packages.at(0), QStringLiteral("install")), QByteArray(64, 'b'));
    // The older hash key is independent of the digests and keeps its own value.
    QCOMPARE(recordHashText(manifest.packages.at(0)), QStringLiteral("abc"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the class it refers to.
INSTALLER_TEST_MAIN(TestManifest)
#include "tst_manifest.moc"
