/*
 * Tests how a repository folder is laid out, signed, changed and verified, through the functions
 * and through the two command-line tools. Most tests build a repository in a temporary folder of
 * their own, with the agreements set first because a build of a version without them is refused,
 * then add builds and sign. The recurring check is a treeState snapshot taken before an operation
 * and compared afterwards, which shows that a refusal changed nothing. The source files come from
 * one folder shared by the whole class, filled once before the first test.
 */
#include "data/manifest.h"
#include "layoutrules.h"
#include "net/manifestsignature.h"
#include "repositorylayout.h"
#include "repositorysigning.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testrepository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <unistd.h>

// Lets a BuildSource be a column of add_data(), whose cells are stored by meta type.
Q_DECLARE_METATYPE(BuildSource)

namespace {

// A tree's state (treeState) without the entries whose paths `drop` picks.
template <typename Drop> QStringList withoutEntries(const QStringList &state, Drop drop)
{
    QStringList kept;
    for (const QString &line : state) {
        // A state line starts with the path, ended by the first blank. A path that itself held a
        // blank would reach drop cut short at that place.
        if (!drop(line.section(QLatin1Char(' '), 0, 0)))
            kept.append(line);
    }
    return kept;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    // toHex writes lower-case digits and the tests compare the text exactly, so a record with an
    // upper-case hash would not match.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QJsonArray manifestOf(const QString &repository)
{
    // Text that does not parse, or whose top level is not an array, comes out as an empty array.
    // Callers therefore check the size before they look at records, or a loop over nothing would
    // pass.
    return QJsonDocument::fromJson(readFile(repository + QStringLiteral("/meta.json"))).array();
}

// What repository_signer sign does, with one key valid for a day.
[[nodiscard]] bool signWith(const QString &repository, const TestSigningKey &key)
{
    // The third argument is the second key, left empty to sign with one. signRepository answers
    // with the text of the problem, so an empty answer is success; that text is lost here, and
    // tests that want to see it on failure call signRepository themselves.
    return signRepository(repository, key.privateKeyPem, QByteArray(), QDateTime::currentDateTimeUtc().addDays(1))
        .isEmpty();
}

QStringList offeredNames(const PackageList &packages)
{
    // The names keep the order of the package list, so comparing them checks the order of the
    // offer as well as its content.
    QStringList names;
    for (const PackageRecord &record : packages)
        names.append(recordText(record, QStringLiteral("name")));
    return names;
}

} // namespace

class TestRepositoryLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once, before the first test and its table. The table functions store
    // paths into the folder it fills.
    void initTestCase();
    void add_data();
    void add();
    void agreements_data();
    void agreements();
    void manifestNotOurs_data();
    void manifestNotOurs();
    void signedRepositoryIsOffered();
    void sameBytesWhateverTheOrder();
    void replaceKeepsOneRecord();
    void withdrawnBuildDisappears();
    void foreignRecordsKeepTheirDistance();
    void commandLine_data();
    void commandLine();
    void linksNeverFollowed_data();
    void linksNeverFollowed();
    void signAllOrNothing_data();
    void signAllOrNothing();
    void agreementsLeaveThemUnsigned();
    void toolMessages_data();
    void toolMessages();

private:
    // A repository folder in `folder` with the agreements of 4.0.4 and 4.1.0.
    QString newRepository(const QTemporaryDir &folder);
    // Only joins the path and does not look whether the file exists, which lets rows name files
    // such as gone.sh on purpose.
    QString source(const QString &name) const { return sources.filePath(name); }
    // Runs a table's command, "layout|add|..." or "signer|...": an argument
    // "@name" is that value, "@source/NAME" a source file.
    ProgramRun runTableCommand(const QString &command, const QHash<QString, QString> &values) const;
    // The smallest build that addBuild accepts: name, version 4.0.4, archive and installation
    // script. The optional fields stay unset, and tests set just those they are about.
    BuildSource build(const QString &name, const QString &archive = QStringLiteral("tessaline.tbz2")) const;

    // Belongs to the test object and so outlives all rows that hold paths into it. Tests share it,
    // so a file changed here would change for those that run later; a new file needs a name of its
    // own.
    QTemporaryDir sources;
};

void TestRepositoryLayout::initTestCase()
{
    QVERIFY(sources.isValid());
    // The contents differ from file to file, so a copy of the wrong one shows up in a comparison.
    // The bytes with a zero in them are given with a length, because a plain string constructor
    // would stop at the zero.
    const QList<QPair<const char *, QByteArray>> files {
        { "tessaline.tbz2", "the product, packed" },
        { "other.tbz2", "the product, packed again" },
        { "install.sh", "#!/bin/bash\necho install\n" },
        { "upgrade.sh", "#!/bin/bash\necho upgrade\n" },
        { "uninstall.sh", "#!/bin/bash\necho uninstall\n" },
        { "empty.tbz2", "" },
        { "my build.tbz2", "a blank in its name" },
        { ".tessaline.tbz2", "hidden" },
        { "eula.html", "<html><body>EULA</body></html>" },
        { "nda.html", "<html><body>NDA</body></html>" },
        { "zero.html", QByteArray("<html><body>half\0the text</body></html>", 38) },
    };
    for (const auto &[name, bytes] : files)
        QVERIFY(writeFile(source(QLatin1String(name)), bytes));
    // A folder with an archive's name, so that a refusal has to come from what the path is and not
    // from how it is called.
    QVERIFY(QDir(sources.path()).mkdir(QStringLiteral("folder.tbz2")));
}

QString TestRepositoryLayout::newRepository(const QTemporaryDir &folder)
{
    // Three levels below the temporary folder, so that paths climbing out of the repository still
    // end inside it. The check in add() cuts off this same prefix and the victim file of
    // foreignRecordsKeepTheirDistance() lies beside rvx, so all three change together.
    const QString repository = folder.filePath(QStringLiteral("tessaline/repo/rvx"));
    for (const char *version : { "4.0.4", "4.1.0" }) {
        // 4.1.0 stands for the next product version, whose installer reads it.
        if (!setAgreements(repository, QLatin1String(version), source(QStringLiteral("eula.html")),
                           source(QStringLiteral("nda.html")), { true, true })
                 .isEmpty())
            return QString();
    }
    return repository;
}

BuildSource TestRepositoryLayout::build(const QString &name, const QString &archive) const
{
    BuildSource build;
    build.name = name;
    build.version = QStringLiteral("4.0.4");
    build.archive = source(archive);
    build.install = source(QStringLiteral("install.sh"));
    return build;
}

void TestRepositoryLayout::add_data()
{
    QTest::addColumn<BuildSource>("build");
    QTest::addColumn<QString>("refusal"); // part of the message; empty when the build is added

    // Each optional field is set here, while the next row sets none: between them they show that a
    // record gets a key for what was given and no key for what was not.
    BuildSource whole = build(QStringLiteral("Tessaline SE 4.0.4 (stable)"));
    whole.upgrade = source(QStringLiteral("upgrade.sh"));
    whole.uninstall = source(QStringLiteral("uninstall.sh"));
    whole.weight = QStringLiteral("10");
    whole.details = QStringLiteral("The recommended build.");
    QTest::addRow("all four files, weight and details") << whole << QString();
    QTest::addRow("installation script only") << build(QStringLiteral("preview")) << QString();
    BuildSource quiet = build(QStringLiteral("quiet"));
    // Set to an empty text, which is not the same as unset: add() expects the record to have a
    // details key with an empty value.
    quiet.details = QString();
    quiet.weight = QStringLiteral("-3");
    QTest::addRow("empty details, negative weight") << quiet << QString();
    // The name is only a text of the record: its folder is made safe.
    QTest::addRow("a name that climbs out") << build(QStringLiteral("../../../etc/cron.d/x")) << QString();
    // Used directly as a folder, this name would put the files beside builds/ and not in it. add()
    // demands a folder name that is not empty and does not start with a dot.
    QTest::addRow("a name of dots") << build(QStringLiteral("..")) << QString();
    QTest::addRow("a name of other letters") << build(QStringLiteral("Тесалин")) << QString();

    QTest::addRow("no name") << build(QString()) << "no build name given";
    QTest::addRow("a blank name") << build(QStringLiteral("  ")) << "no build name given";
    BuildSource noVersion = build(QStringLiteral("a"));
    noVersion.version.clear();
    QTest::addRow("no version") << noVersion << "no version given";
    // Unlike a build name, a version is not rewritten into something usable but refused. The list
    // has climbing at the start and in the middle, a hidden name, an absolute path and a blank at
    // the end.
    for (const char *version : { "../4.0.4", "4.0.4/../..", "..", ".4.0.4", "/4.0.4", "4.0.4 " }) {
        BuildSource unsafe = build(QStringLiteral("a"));
        unsafe.version = QLatin1String(version);
        QTest::addRow("version \"%s\"", version) << unsafe << "cannot be a folder of the repository";
    }
    // newRepository() sets agreements for 4.0.4 and 4.1.0 only, so this version is well formed and
    // fails just for want of its agreements.
    BuildSource noAgreements = build(QStringLiteral("a"));
    noAgreements.version = QStringLiteral("4.2.0");
    QTest::addRow("a version without agreements") << noAgreements << "the agreements of version 4.2.0";

    BuildSource noArchive = build(QStringLiteral("a"));
    noArchive.archive.clear();
    QTest::addRow("no archive") << noArchive << "no archive given";
    QTest::addRow("a missing archive") << build(QStringLiteral("a"), QStringLiteral("gone.tbz2")) << "does not exist";
    QTest::addRow("an archive that is a folder")
        << build(QStringLiteral("a"), QStringLiteral("folder.tbz2")) << "is not a file";
    QTest::addRow("an empty archive") << build(QStringLiteral("a"), QStringLiteral("empty.tbz2")) << "is empty";
    // The archive keeps its own file name in the build's folder, and the installation script is
    // stored there as install.sh. With this archive both would need the same path.
    QTest::addRow("an archive named as a script")
        << build(QStringLiteral("a"), QStringLiteral("install.sh")) << "is a script's";
    QTest::addRow("an archive name with a blank")
        << build(QStringLiteral("a"), QStringLiteral("my build.tbz2")) << "cannot stand in a download address";
    QTest::addRow("a hidden archive") << build(QStringLiteral("a"), QStringLiteral(".tessaline.tbz2"))
                                      << "cannot stand in a download address";
    BuildSource noInstall = build(QStringLiteral("a"));
    noInstall.install.clear();
    QTest::addRow("no installation script") << noInstall << "no installation script given";
    BuildSource goneUpgrade = build(QStringLiteral("a"));
    goneUpgrade.upgrade = source(QStringLiteral("gone.sh"));
    QTest::addRow("a missing upgrade script") << goneUpgrade << "the upgrade script";
    // A path that is given but empty is refused, while one left unset is accepted, as the row with
    // the installation script only shows. An empty value is thus not silently taken for a missing
    // option.
    BuildSource emptyUninstall = build(QStringLiteral("a"));
    emptyUninstall.uninstall = QString();
    QTest::addRow("an empty uninstallation script path") << emptyUninstall << "no uninstallation script given";
    // The weight has to fit an int: 2147483648 is one more than the largest, 2147483647. A leading
    // blank and a hexadecimal form are refused too, not trimmed or converted.
    for (const char *weight : { "ten", "1.5", "", " 3", "2147483648", "0x10" }) {
        BuildSource weighed = build(QStringLiteral("a"));
        weighed.weight = QLatin1String(weight);
        QTest::addRow("weight \"%s\"", weight) << weighed << "is not a whole number";
    }
}

void TestRepositoryLayout::add()
{
    QFETCH(BuildSource, build);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    // Taken after the agreements are in place, so both branches below measure only what addBuild
    // did.
    const QStringList before = treeState(folder.path());

    const QString problem = addBuild(repository, build);
    // A refused row ends here. The part of the message shows that it was refused for the expected
    // reason, the snapshot that no folder or half-copied file stayed behind.
    if (!refusal.isEmpty()) {
        QVERIFY2(problem.contains(refusal), qPrintable(problem));
        QCOMPARE(treeState(folder.path()), before);
        return;
    }
    QCOMPARE(problem, QString());
    const QJsonArray records = manifestOf(repository);
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("name")).toString(), build.name);
    QCOMPARE(record.value(QStringLiteral("version")).toString(), build.version);
    QCOMPARE(record.value(QStringLiteral("hash")).toString().toLatin1(), sha256Hex(readFile(build.archive)));
    // Presence and value are checked apart, because reading a missing key also gives an empty text
    // and would hide the difference between no details and empty ones.
    QCOMPARE(record.contains(QStringLiteral("details")), bool(build.details));
    QCOMPARE(record.value(QStringLiteral("details")).toString(), build.details.value_or(QString()));
    // Without a weight the record has to give nullopt, so no default number may be written for it.
    // With one, the text "-3" has to come back as the int -3.
    QCOMPARE(packageWeight(record), build.weight ? std::optional<int>(build.weight->toInt()) : std::nullopt);

    // Each file in the build's own folder, a plain child of builds/.
    const QString buildFolder = QStringLiteral("builds/") + buildFolderName(build.name);
    // Exactly two levels, builds and one name. For the build "../../../etc/cron.d/x" this proves
    // that none of its slashes reached the path; with one left there would be more than two parts.
    const QStringList levels = buildFolder.split(QLatin1Char('/'));
    QVERIFY2(levels.size() == 2 && !levels.at(1).isEmpty() && !levels.at(1).startsWith(QLatin1Char('.')),
             qPrintable(buildFolder));
    // Pairs each record key with the source it was given, unset ones included. The loop below uses
    // the same pairs to check the record, the place of the file and its bytes.
    const QList<QPair<QString, std::optional<QString>>> files {
        { QStringLiteral("binary"), build.archive },
        { QStringLiteral("install"), build.install },
        { QStringLiteral("upgrade"), build.upgrade },
        { QStringLiteral("uninstall"), build.uninstall },
    };
    QStringList laidOut { QStringLiteral("meta.json") };
    for (const auto &[key, given] : files) {
        QCOMPARE(record.contains(key), bool(given));
        if (!given)
            continue;
        const QString path = record.value(key).toString();
        // The archive keeps its name, the scripts are named after their key. So tessaline.tbz2
        // stays as it is, while whatever file was given for "upgrade" becomes upgrade.sh.
        const QString expected
            = key == QLatin1String("binary") ? QFileInfo(*given).fileName() : key + QStringLiteral(".sh");
        QCOMPARE(path, buildFolder + QLatin1Char('/') + expected);
        QCOMPARE(readFile(repository + QLatin1Char('/') + path), readFile(*given));
        laidOut.append(path);
    }
    // Nothing else was written.
    laidOut << QStringLiteral("builds") << buildFolder;
    // State paths start at the temporary folder, so the prefix is cut:
    // "tessaline/repo/rvx/meta.json" becomes "meta.json", which is in the list. Folders above the
    // repository are shorter than the prefix, give an empty text and are kept.
    const auto written = [&laidOut](const QString &path) {
        return laidOut.contains(path.mid(QStringLiteral("tessaline/repo/rvx/").size()));
    };
    // With the expected entries taken out, the old state has to remain. An extra file would be
    // left over, and a changed agreement would differ from its old line.
    QCOMPARE(withoutEntries(treeState(folder.path()), written), before);
}

void TestRepositoryLayout::agreements_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("eula");
    QTest::addColumn<QString>("nda");
    QTest::addColumn<QString>("refusal");

    QTest::addRow("both") << "4.0.4"
                          << "eula.html"
                          << "nda.html" << QString();
    QTest::addRow("a version that climbs out") << "../4.0.4"
                                               << "eula.html"
                                               << "nda.html"
                                               << "cannot be a folder of the repository";
    QTest::addRow("a hidden version") << ".4.0.4"
                                      << "eula.html"
                                      << "nda.html"
                                      << "cannot be a folder of the repository";
    QTest::addRow("no version") << ""
                                << "eula.html"
                                << "nda.html"
                                << "no version given";
    QTest::addRow("a missing NDA") << "4.0.4"
                                   << "eula.html"
                                   << "gone.html"
                                   << "the NDA";
    // The empty archive serves as an empty document here; the refusal is about the content, and
    // the message has to say which of the two files it means.
    QTest::addRow("an empty EULA") << "4.0.4"
                                   << "empty.tbz2"
                                   << "nda.html"
                                   << "the EULA";
    QTest::addRow("an NDA that is a folder") << "4.0.4"
                                             << "eula.html"
                                             << "folder.tbz2"
                                             << "is not a file";
    // The installer would show only the text before it.
    QTest::addRow("a zero byte in the EULA") << "4.0.4"
                                             << "zero.html"
                                             << "nda.html"
                                             << "holds a zero byte";
}

void TestRepositoryLayout::agreements()
{
    QFETCH(QString, version);
    QFETCH(QString, eula);
    QFETCH(QString, nda);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    // One level down, so that a version that climbs out still lands in the test's folder.
    const QString repository = folder.filePath(QStringLiteral("rvx"));

    // This test does not use newRepository(), as setting the agreements is the very step it
    // checks. The repository folder does not exist yet, so a successful call has to create it.
    const QString problem = setAgreements(repository, version, source(eula), source(nda), { true, false });
    if (!refusal.isEmpty()) {
        QVERIFY2(problem.contains(refusal), qPrintable(problem));
        // The temporary folder was empty at the start, so after a refusal even the repository
        // folder may not have been made.
        QVERIFY(treeState(folder.path()).isEmpty());
        return;
    }
    QCOMPARE(problem, QString());
    const QString documents = QStringLiteral("rvx/") + version;
    QStringList paths;
    for (const QString &line : treeState(folder.path()))
        paths.append(line.section(QLatin1Char(' '), 0, 0));
    // The whole tree in the order treeState lists it: the repository, its version folder and the
    // two files. The sources have other names in some rows, but the stored names are fixed.
    QCOMPARE(paths,
             (QStringList { QStringLiteral("rvx"), documents, documents + QStringLiteral("/eula.html"),
                            documents + QStringLiteral("/nda.html") }));
    QCOMPARE(readFile(folder.filePath(documents + QStringLiteral("/eula.html"))), readFile(source(eula)));
    QCOMPARE(readFile(folder.filePath(documents + QStringLiteral("/nda.html"))), readFile(source(nda)));
    QCOMPARE(agreementFiles(repository).size(), 2);
}

void TestRepositoryLayout::manifestNotOurs_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addRow("an object") << QByteArray(R"({"name":"a"})");
    // One good record does not save the file: a single entry that is not an object makes the whole
    // manifest unusable.
    QTest::addRow("a string in the array") << QByteArray(R"([{"name":"a"},"b"])");
    QTest::addRow("no JSON") << QByteArray("[{");
}

// A meta.json the installer would refuse is left for the maker to mend.
void TestRepositoryLayout::manifestNotOurs()
{
    QFETCH(QByteArray, manifest);
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(writeFile(repository + QStringLiteral("/meta.json"), manifest));
    // The snapshot already holds the bad manifest, so the comparison at the end also fails if a
    // tool rewrites it or replaces it with an empty list.
    const QStringList before = treeState(folder.path());

    const QString added = addBuild(repository, build(QStringLiteral("a")));
    QVERIFY2(added.contains(QLatin1String("meta.json")), qPrintable(added));
    // The second text has a record named "a", yet withdrawing that name is refused as well,
    // because the manifest is judged as a whole before any record is looked up.
    const QString withdrawn = withdrawBuild(repository, QStringLiteral("a"));
    QVERIFY2(withdrawn.contains(QLatin1String("meta.json")), qPrintable(withdrawn));
    QCOMPARE(treeState(folder.path()), before);
}

// Laid out, signed with the maker's functions and read with the installer's
// own: the builds of this version are offered, each with its archive's hash.
void TestRepositoryLayout::signedRepositoryIsOffered()
{
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    BuildSource stable = build(QStringLiteral("Tessaline SE 4.0.4 (stable)"));
    stable.upgrade = source(QStringLiteral("upgrade.sh"));
    stable.uninstall = source(QStringLiteral("uninstall.sh"));
    stable.weight = QStringLiteral("10");
    BuildSource preview = build(QStringLiteral("Tessaline SE 4.0.4 (preview)"), QStringLiteral("other.tbz2"));
    preview.weight = QStringLiteral("20");
    // Weight 1 is the lowest of the three, but this build is for 4.1.0. It must be missing from
    // the offer, and its weight must not influence which build is preselected.
    BuildSource next = build(QStringLiteral("Tessaline SE 4.1.0"));
    next.version = QStringLiteral("4.1.0");
    next.weight = QStringLiteral("1");
    for (const BuildSource &each : { stable, preview, next })
        QCOMPARE(addBuild(repository, each), QString());
    const TestSigningKey key = newTestSigningKey();
    QVERIFY(signWith(repository, key));

    // Signing comes after the last addBuild, since a later change to meta.json would take its
    // signature away. An empty list means that the check with the public key found nothing wrong.
    QCOMPARE(repositoryProblems(repository, { key.publicKey }), QStringList());
    const RepositoryManifest manifest = parseRepositoryManifest(readFile(repository + QStringLiteral("/meta.json")));
    QVERIFY(manifest.valid);
    QCOMPARE(offeredNames(manifest.packages), (QStringList { preview.name, stable.name }));
    // Index 1 is the stable build: it has weight 10 against 20 for the preview, so the lower
    // weight is preselected although the preview is listed first.
    QCOMPARE(preselectedPackageIndex(manifest.packages), 1);
    // The index picks the expected archive, relying on the order of names checked above. The hash
    // has to match the source file, and the path in the record has to lead to a copy with the same
    // bytes.
    for (int i = 0; i < manifest.packages.size(); ++i) {
        const PackageRecord &record = manifest.packages.at(i);
        const QByteArray archive = readFile(i == 0 ? preview.archive : stable.archive);
        QCOMPARE(recordHashText(record).toLatin1(), sha256Hex(archive));
        QCOMPARE(readFile(repository + QLatin1Char('/') + recordText(record, QStringLiteral("binary"))), archive);
    }
    QCOMPARE(recordText(manifest.packages.at(1), QStringLiteral("upgrade")),
             QStringLiteral("builds/%1/upgrade.sh").arg(buildFolderName(stable.name)));
}

void TestRepositoryLayout::sameBytesWhateverTheOrder()
{
    BuildSource a = build(QStringLiteral("A"));
    a.weight = QStringLiteral("3");
    BuildSource b = build(QStringLiteral("b"), QStringLiteral("other.tbz2"));
    b.details = QStringLiteral("Details of b");
    BuildSource c = build(QStringLiteral("C"));
    c.version = QStringLiteral("4.1.0");
    c.uninstall = source(QStringLiteral("uninstall.sh"));

    QList<QStringList> trees;
    // The first order comes twice, to show that a plain repetition gives the same tree. The third
    // adds a again at the end, so replacing a build must not move its record or leave anything
    // behind.
    for (const QList<BuildSource> &order : { QList<BuildSource> { a, b, c }, QList<BuildSource> { a, b, c },
                                             QList<BuildSource> { c, a, b, a }, QList<BuildSource> { b, c, a } }) {
        QTemporaryDir folder;
        const QString repository = newRepository(folder);
        QVERIFY(!repository.isEmpty());
        // The last argument allows replacing, which the second a of the third order needs. It does
        // no harm for a name that is new, so all the calls can pass it.
        for (const BuildSource &each : order)
            QCOMPARE(addBuild(repository, each, true), QString());
        // Three records even for the order with four calls. Without this check, trees that were
        // all wrong in the same way would pass the comparison below.
        QCOMPARE(manifestOf(repository).size(), 3);
        trees.append(treeState(folder.path()));
    }
    for (const QStringList &other : trees)
        QCOMPARE(other, trees.first());
}

// A build added again under its name needs --replace, and then replaces the
// old one whole; the signer's keys and meta.json's signature, stale now, are
// not carried over.
void TestRepositoryLayout::replaceKeepsOneRecord()
{
    BuildSource first = build(QStringLiteral("Tessaline SE 4.0.4 (stable)"));
    first.upgrade = source(QStringLiteral("upgrade.sh"));
    first.uninstall = source(QStringLiteral("uninstall.sh"));
    first.weight = QStringLiteral("10");
    // Same name, but another archive and no upgrade script, uninstallation script or weight.
    // Whatever of these is still found after replacing was left over from the first build.
    BuildSource second = build(first.name, QStringLiteral("other.tbz2"));
    second.details = QStringLiteral("Built again");
    const BuildSource other = build(QStringLiteral("Tessaline SE 4.0.4 (preview)"));

    QTemporaryDir replacedFolder;
    const QString replaced = newRepository(replacedFolder);
    QVERIFY(!replaced.isEmpty());
    QCOMPARE(addBuild(replaced, other), QString());
    QCOMPARE(addBuild(replaced, first), QString());
    // Signed before the replacement, so that there are signatures and signer's keys in the records
    // which could wrongly be carried over.
    QVERIFY(signWith(replaced, newTestSigningKey()));
    const QStringList signedTree = treeState(replacedFolder.path());
    const QString refused = addBuild(replaced, second);
    QVERIFY2(
        refused.contains(QLatin1String("has a build named \"Tessaline SE 4.0.4 (stable)\" already: give --replace")),
        qPrintable(refused));
    // The refusal has to leave the signatures alone too: a repository that was signed stays so
    // when a name is already taken.
    QCOMPARE(treeState(replacedFolder.path()), signedTree);
    QCOMPARE(addBuild(replaced, second, true), QString());
    // meta.json changed: its signature went with the old text.
    QVERIFY(!QFileInfo::exists(replaced + QStringLiteral("/meta.json.sig")));

    // As if the first had never been there, but for the stale signatures.
    QTemporaryDir freshFolder;
    const QString fresh = newRepository(freshFolder);
    QVERIFY(!fresh.isEmpty());
    QCOMPARE(addBuild(fresh, other), QString());
    QCOMPARE(addBuild(fresh, second), QString());
    // The fresh repository was never signed, while signatures of the untouched agreements may
    // remain in the other one. One key was used, so the ending .sig covers them and no .sig2 is
    // expected.
    const auto signature = [](const QString &path) { return path.endsWith(QLatin1String(".sig")); };
    QCOMPARE(withoutEntries(treeState(replacedFolder.path()), signature), treeState(freshFolder.path()));
    QCOMPARE(manifestOf(replaced).size(), 2);
    const QString folder = replaced + QStringLiteral("/builds/") + buildFolderName(first.name);
    // Hidden files are listed as well, so a leftover with a leading dot would show. The old
    // archive and its upgrade and uninstallation scripts must be gone.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList { QStringLiteral("install.sh"), QStringLiteral("other.tbz2") }));
    // Both records are checked, also the one of the build that was not replaced: signing had
    // covered it too, and its additions go with the rest.
    for (const QJsonValue &record : manifestOf(replaced)) {
        for (const char *key : { "sha256", "size", "expires" })
            QVERIFY(!record.toObject().contains(QLatin1String(key)));
    }
}

void TestRepositoryLayout::withdrawnBuildDisappears()
{
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    BuildSource stable = build(QStringLiteral("Tessaline SE 4.0.4 (stable)"));
    stable.upgrade = source(QStringLiteral("upgrade.sh"));
    const BuildSource preview = build(QStringLiteral("Tessaline SE 4.0.4 (preview)"), QStringLiteral("other.tbz2"));
    QCOMPARE(addBuild(repository, stable), QString());
    QCOMPARE(addBuild(repository, preview), QString());
    const TestSigningKey key = newTestSigningKey();
    QVERIFY(signWith(repository, key));
    const QString stableFolder = repository + QStringLiteral("/builds/") + buildFolderName(stable.name);
    // Makes sure that the folder was really there; otherwise the check that it is gone would pass
    // even if its name had been worked out wrongly.
    QVERIFY(QFileInfo(stableFolder + QStringLiteral("/upgrade.sh")).isFile());

    QCOMPARE(withdrawBuild(repository, stable.name), QString());
    // Withdrawing rewrites meta.json, so the repository needs a new signature before the check
    // below can come back without problems.
    QVERIFY(signWith(repository, key));
    QCOMPARE(repositoryProblems(repository, { key.publicKey }), QStringList());
    const RepositoryManifest manifest = parseRepositoryManifest(readFile(repository + QStringLiteral("/meta.json")));
    QVERIFY(manifest.valid);
    QCOMPARE(offeredNames(manifest.packages), QStringList { preview.name });
    QVERIFY(!QFileInfo::exists(stableFolder));
    // The build that stays must still be complete: its record leads to a file, and the file has
    // the bytes of its source.
    QCOMPARE(readFile(repository + QLatin1Char('/') + recordText(manifest.packages.at(0), QStringLiteral("binary"))),
             readFile(preview.archive));

    const QStringList before = treeState(folder.path());
    // The same name a second time is an error and not a quiet success, so a mistyped name gets
    // noticed, and nothing is touched.
    const QString again = withdrawBuild(repository, stable.name);
    QVERIFY2(again.contains(QLatin1String("no build named")), qPrintable(again));
    QCOMPARE(treeState(folder.path()), before);
}

// A meta.json written by hand may name any path: what lies outside the
// repository is never removed, and a build's folder is never shared.
void TestRepositoryLayout::foreignRecordsKeepTheirDistance()
{
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    // Seen from tessaline/repo/rvx, the path "../victim" leads to exactly this file. A withdrawal
    // that joined the path and deleted it would hit it.
    const QString outside = folder.filePath(QStringLiteral("tessaline/repo/victim"));
    const QString absolute = folder.filePath(QStringLiteral("absolute"));
    QVERIFY(writeFile(outside, "not the repository's"));
    QVERIFY(writeFile(absolute, "not the repository's either"));
    // The first record points outside in both ways, by climbing and by an absolute path. The
    // second has another name than "a" but keeps its archive in the folder that a build named "a"
    // would get.
    const QJsonArray records {
        QJsonObject { { QStringLiteral("name"), QStringLiteral("climbing") },
                      { QStringLiteral("binary"), QStringLiteral("../victim") },
                      { QStringLiteral("install"), absolute } },
        QJsonObject { { QStringLiteral("name"), QStringLiteral("squatting") },
                      { QStringLiteral("binary"),
                        QStringLiteral("builds/%1/a.tbz2").arg(buildFolderName(QStringLiteral("a"))) } },
    };
    QVERIFY(writeFile(repository + QStringLiteral("/meta.json"), QJsonDocument(records).toJson()));

    const QStringList before = treeState(folder.path());
    // No record is named "a", so this is not the case that --replace is for. The refusal is about
    // the folder: using it would mix the files of two builds, and withdrawing one would remove
    // files of the other.
    const QString squatted = addBuild(repository, build(QStringLiteral("a")));
    QVERIFY2(squatted.contains(QLatin1String("keeps files in")), qPrintable(squatted));
    QCOMPARE(treeState(folder.path()), before);

    // The withdrawal succeeds and the record goes, so that such an entry can be got rid of. The
    // files it names outside the repository stay as they were.
    QCOMPARE(withdrawBuild(repository, QStringLiteral("climbing")), QString());
    QCOMPARE(readFile(outside), QByteArray("not the repository's"));
    QCOMPARE(readFile(absolute), QByteArray("not the repository's either"));
    QCOMPARE(manifestOf(repository).size(), 1);
}

void TestRepositoryLayout::commandLine_data()
{
    QTest::addColumn<QString>("options"); // after "add REPOSITORY_FOLDER", split at '|'
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // part of what it prints

    // The bar at the end gives a last, empty argument, so --details has an empty value and is not
    // short of one. On success the tool prints the build's folder.
    QTest::addRow("added") << "--name|B 1|--version|4.0.4|--archive|@tessaline.tbz2|--install|@install.sh|--details|"
                           << 0 << QStringLiteral("builds/%1\n").arg(buildFolderName(QStringLiteral("B 1")));
    QTest::addRow("no installation script")
        << "--name|B|--version|4.0.4|--archive|@tessaline.tbz2" << 1 << "no installation script given";
    // Exit code 2 is for a command line that cannot be used, 1 for a request the layout rules turn
    // down. A bad weight is caught while the options are read, hence 2 here.
    QTest::addRow("a weight that is no number")
        << "--name|B|--version|4.0.4|--archive|@tessaline.tbz2|--install|@install.sh|--weight|light" << 2
        << "repository_layout: --weight: not a whole number: light (give one from -2147483648 to 2147483647)\n"
           "Run repository_layout --help";
    QTest::addRow("an unknown option") << "--name|B|--colour|red" << 2
                                       << "repository_layout: add: unknown option --colour\n";
    QTest::addRow("an option twice") << "--name|B|--name|C" << 2 << "add: --name given twice";
    QTest::addRow("an option without its value") << "--name" << 2 << "add: --name needs a value";
    QTest::addRow("an argument too many") << "--name|B|stray" << 2 << "add: unexpected argument \"stray\"";
}

void TestRepositoryLayout::commandLine()
{
    QFETCH(QString, options);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    const QStringList before = treeState(folder.path());
    QStringList arguments { QStringLiteral("add"), repository };
    // Here "@" is followed directly by the name of a source file, unlike the "@source/NAME" of
    // runTableCommand(). Empty parts are kept by split, and the --details row depends on that.
    for (const QString &option : options.split(QLatin1Char('|')))
        arguments.append(option.startsWith(QLatin1Char('@')) ? source(option.mid(1)) : option);

    const ProgramRun tool = runProgram(QStringLiteral(LAYOUT_PATH), arguments, QString(), 60000);
    QCOMPARE(tool.exitCode, exitCode);
    // Both streams are joined, so a row checks what is said and not on which stream it appears.
    const QString output = QString::fromLocal8Bit(tool.output + tool.errors);
    QVERIFY2(output.contains(said), qPrintable(output));
    // newRepository() sets agreements but writes no meta.json, so the file can only come from a
    // successful add.
    QCOMPARE(QFileInfo::exists(repository + QStringLiteral("/meta.json")), exitCode == 0);
    if (exitCode != 0)
        QCOMPARE(treeState(folder.path()), before);
}

void TestRepositoryLayout::linksNeverFollowed_data()
{
    QTest::addColumn<QString>("command"); // the tool's arguments, split at '|'; @repo and @source/ expanded
    QTest::addColumn<QString>("link"); // the path below the repository that is made a link to a copy outside

    // Worked out with the same function that names the folder, because the folder is not simply
    // called "stable".
    const QString stableFolder = QStringLiteral("builds/") + buildFolderName(QStringLiteral("stable"));
    const QString add = QStringLiteral("layout|add|@repo|--name|new|--version|4.0.4|--archive|@source/tessaline.tbz2|"
                                       "--install|@source/install.sh");
    const QString replace = QStringLiteral("layout|add|@repo|--name|stable|--version|4.0.4|--archive|"
                                           "@source/other.tbz2|--install|@source/install.sh|--replace");
    const QString withdraw = QStringLiteral("layout|withdraw|@repo|stable");
    const QString agreements = QStringLiteral("layout|agreements|@repo|4.0.4|@source/eula.html|@source/nda.html");
    const QString sign = QStringLiteral("signer|sign|@key|@repo");
    const QString signTwice = QStringLiteral("signer|sign|--second-key|@key2|@key|@repo");
    const QString verify = QStringLiteral("signer|verify|@public|@repo");
    // Pairs each place with commands that have to deal with it. Replacing and withdrawing reach
    // into the folder of an existing build, which adding a new one does not, so the plain add is
    // absent there. "." stands for the repository folder itself.
    const QList<QPair<QString, QStringList>> places {
        { QStringLiteral("."), { add, replace, withdraw, agreements, sign, verify } },
        { QStringLiteral("builds"), { add, replace, withdraw, sign, verify } },
        { QStringLiteral("4.0.4"), { add, agreements, sign, verify } },
        { stableFolder, { replace, withdraw, sign, verify } },
        { QStringLiteral("meta.json"), { add, replace, withdraw, sign, verify } },
        { stableFolder + QStringLiteral("/install.sh"), { replace, withdraw, sign, verify } },
        { QStringLiteral("meta.json.sig"), { add, withdraw, sign, verify } },
        { QStringLiteral("4.0.4/eula.html"), { agreements, sign, verify } },
        { QStringLiteral("4.0.4/nda.html.sig"), { agreements, sign, signTwice, verify } },
    };
    for (const auto &[link, commands] : places) {
        // The row name is the place and the command word, as in "meta.json: withdraw". Adding and
        // replacing share the word add, and the two ways of signing share sign, so the option is
        // appended to keep their names apart.
        for (const QString &command : commands)
            QTest::addRow(
                "%s: %s", qPrintable(link),
                qPrintable(command.section(QLatin1Char('|'), 1, 1)
                           + (command.contains(QLatin1String("--replace"))      ? QStringLiteral(" --replace")
                                  : command.contains(QLatin1String("--second")) ? QStringLiteral(" --second-key")
                                                                                : QString())))
                << command << link;
    }
}

ProgramRun TestRepositoryLayout::runTableCommand(const QString &command, const QHash<QString, QString> &values) const
{
    QStringList arguments = command.split(QLatin1Char('|'));
    // Takes the first part off the list, so that only the tool's own arguments remain. Any word
    // other than "layout" selects the signer.
    const QString tool
        = arguments.takeFirst() == QLatin1String("layout") ? QStringLiteral(LAYOUT_PATH) : QStringLiteral(SIGNER_PATH);
    for (QString &argument : arguments) {
        // This form is tested first because it starts with "@" as well and would otherwise be
        // looked up in the table. The 8 characters cut off are "@source/". A name the table lacks
        // is passed on as it stands.
        if (argument.startsWith(QLatin1String("@source/")))
            argument = source(argument.mid(8));
        else if (argument.startsWith(QLatin1Char('@')))
            argument = values.value(argument, argument);
    }
    return runProgram(tool, arguments, QString(), 60000);
}

// The maker's tools never leave the repository: whatever they would read,
// write or delete there may be a link to a copy of itself outside, and each
// such link is refused, named, before anything anywhere is changed.
void TestRepositoryLayout::linksNeverFollowed()
{
    QFETCH(QString, command);
    QFETCH(QString, link);
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    BuildSource stable = build(QStringLiteral("stable"));
    QCOMPARE(addBuild(repository, stable), QString());
    QCOMPARE(addBuild(repository, build(QStringLiteral("preview"), QStringLiteral("other.tbz2"))), QString());
    const TestSigningKey key = newTestSigningKey();
    QVERIFY(signWith(repository, key));
    // The keys lie beside the repository, not in it, and are written before the snapshot, so they
    // neither count as its content nor disturb the comparison.
    const QString keyPath = folder.filePath(QStringLiteral("maker.pem"));
    const QString secondKeyPath = folder.filePath(QStringLiteral("second.pem"));
    QVERIFY(writeFile(keyPath, key.privateKeyPem));
    QVERIFY(writeFile(secondKeyPath, newTestSigningKey().privateKeyPem));

    // The thing moved outside the repository, a link to it in its place.
    const QString linkPath = link == QLatin1String(".") ? repository : repository + QLatin1Char('/') + link;
    const QString outside = folder.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    const QString target = outside + QLatin1Char('/') + QFileInfo(linkPath).fileName();
    // The thing is moved and not copied, so the link leads to content that is in order. A tool
    // that followed it would find all it needs and carry on, which makes the expected refusal the
    // work of the link check alone.
    QVERIFY(QDir().rename(linkPath, target));
    QVERIFY(QFile::link(target, linkPath));
    // Covers the whole temporary folder, the moved thing included, so a write through the link
    // would be noticed at its other end.
    const QStringList before = treeState(folder.path());

    const ProgramRun run = runTableCommand(command,
                                           { { QStringLiteral("@repo"), repository },
                                             { QStringLiteral("@key"), keyPath },
                                             { QStringLiteral("@key2"), secondKeyPath },
                                             { QStringLiteral("@public"), key.publicKey } });
    // Verifying has to fail as well: reading through a link already leaves the repository, even if
    // nothing is written.
    QCOMPARE(run.exitCode, 1);
    const QString said = QString::fromLocal8Bit(run.errors);
    // There are two wordings, one for a path below the repository and one for the repository
    // folder. Both have to name the link itself and not the place it leads to.
    QVERIFY2(said.contains(linkPath + QStringLiteral(" is a link"))
                 || said.contains(QStringLiteral("the repository folder %1 is a link").arg(linkPath)),
             qPrintable(said));
    QCOMPARE(treeState(folder.path()), before);
}

void TestRepositoryLayout::signAllOrNothing_data()
{
    QTest::addColumn<QString>("readOnly"); // the folder below the repository that cannot be written
    QTest::addColumn<bool>("secondKey"); // signed with two keys
    QTest::addColumn<bool>("signedTwiceBefore"); // the .sig2 files are there already

    QTest::addRow("first version folder, one key") << "4.0.4" << false << false;
    QTest::addRow("first version folder, two keys") << "4.0.4" << true << false;
    // The harder case: when the last folder cannot be written, the files of 4.0.4 come before it.
    // They may not have been replaced already when the failure is found.
    QTest::addRow("last version folder, two keys") << "4.1.0" << true << false;
    // Its stale .sig2 files cannot go: the new .sig files do not come either.
    QTest::addRow("last version folder, one key after two") << "4.1.0" << false << true;
}

// A sign that cannot write one of its files (a version folder mounted
// read-only, which stops root too) leaves the repository exactly as it was:
// no new meta.json, no signature of either key.
void TestRepositoryLayout::signAllOrNothing()
{
    QFETCH(QString, readOnly);
    QFETCH(bool, secondKey);
    QFETCH(bool, signedTwiceBefore);
    // Making the mounts below needs root, and taking away write permission would not stop root
    // from writing. For other users the test is therefore skipped rather than passed.
    if (::geteuid() != 0)
        QSKIP("a read-only bind mount in a private mount namespace needs root");
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    QCOMPARE(addBuild(repository, build(QStringLiteral("stable"))), QString());
    const TestSigningKey key = newTestSigningKey();
    const TestSigningKey second = newTestSigningKey();
    // Kept outside the repository, since the snapshots of this test cover only the repository
    // folder.
    const QString keys = folder.filePath(QStringLiteral("keys"));
    QVERIFY(QDir().mkdir(keys));
    QVERIFY(writeFile(keys + QStringLiteral("/maker.pem"), key.privateKeyPem));
    QVERIFY(writeFile(keys + QStringLiteral("/second.pem"), second.privateKeyPem));
    QCOMPARE(signRepository(repository, key.privateKeyPem, signedTwiceBefore ? second.privateKeyPem : QByteArray(),
                            QDateTime::currentDateTimeUtc().addDays(1)),
             QString());
    // Checks the starting point: .sig2 files exist only in the row that signed with two keys
    // before. That row would prove nothing if they were missing.
    QCOMPARE(QFileInfo::exists(repository + QStringLiteral("/4.1.0/nda.html.sig2")), signedTwiceBefore);
    const QStringList before = treeState(repository);

    // The same list is used twice, first inside the mount namespace and then directly, so the two
    // runs differ only in whether the folder can be written.
    QStringList sign { QStringLiteral(SIGNER_PATH), QStringLiteral("sign") };
    if (secondKey)
        sign << QStringLiteral("--second-key") << keys + QStringLiteral("/second.pem");
    sign << keys + QStringLiteral("/maker.pem") << repository;
    const QString lockedFolder = repository + QLatin1Char('/') + readOnly;
    // The shell gets the folder as "$1" and mounts it onto itself; the remount then makes that
    // mount read-only. After shift, "$@" is just the signer's command, and exec puts it in the
    // shell's place, so the exit code is the signer's. Passing the paths as arguments keeps blanks
    // in them harmless. The mount is private to this namespace and goes with it, so the folder
    // outside stays writable.
    const ProgramRun run = runProgram(
        QStringLiteral("unshare"),
        QStringList { QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                      QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && "
                                     "exec \"$@\""),
                      QStringLiteral("sh"), lockedFolder }
            + sign);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(treeState(repository), before);
    const QString said = QString::fromLocal8Bit(run.errors);
    // A failed mount could give an exit code other than 0 too. The message shows that the signer
    // itself ran, found the locked folder and gave up.
    QVERIFY2(said.contains(lockedFolder) && said.contains(QLatin1String("nothing was changed")), qPrintable(said));

    // Writable again, the same command signs.
    const ProgramRun again = runProgram(sign.first(), sign.mid(1));
    QVERIFY2(again.exitCode == 0, again.errors.constData());
    // After one key the .sig2 files must be gone, also where two keys had signed before; after two
    // keys they must be there.
    QCOMPARE(QFileInfo::exists(repository + QStringLiteral("/4.1.0/nda.html.sig2")), secondKey);
}

// New agreements on a signed repository take their stale signatures with
// them: the repository is then unsigned, as verify says, until signed again.
void TestRepositoryLayout::agreementsLeaveThemUnsigned()
{
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    QCOMPARE(addBuild(repository, build(QStringLiteral("stable"))), QString());
    const TestSigningKey key = newTestSigningKey();
    const TestSigningKey second = newTestSigningKey();
    // Signed with two keys so that both .sig and .sig2 files exist; the check below could not fail
    // for a kind that was never written.
    QCOMPARE(
        signRepository(repository, key.privateKeyPem, second.privateKeyPem, QDateTime::currentDateTimeUtc().addDays(1)),
        QString());
    const QByteArray manifestSignature = readFile(repository + QStringLiteral("/meta.json.sig"));
    // A file name of its own, because the sources are shared: writing over eula.html would change
    // it for other tests.
    QVERIFY(writeFile(source(QStringLiteral("eula-2.html")), "<p>EULA, second edition</p>"));

    // Only the EULA is new and the NDA is given again unchanged. Still both are expected to lose
    // their signatures, as the two are laid out together.
    const ProgramRun laidOut
        = runProgram(QStringLiteral(LAYOUT_PATH),
                     { QStringLiteral("agreements"), repository, QStringLiteral("4.0.4"),
                       source(QStringLiteral("eula-2.html")), source(QStringLiteral("nda.html")) });
    QVERIFY2(laidOut.exitCode == 0, laidOut.errors.constData());
    for (const char *name : { "eula.html.sig", "eula.html.sig2", "nda.html.sig", "nda.html.sig2" })
        QVERIFY2(!QFileInfo::exists(repository + QStringLiteral("/4.0.4/") + QLatin1String(name)), name);
    // Only what changed lost its signatures.
    QCOMPARE(readFile(repository + QStringLiteral("/meta.json.sig")), manifestSignature);
    // The signatures of the other version stay, so the effect is limited to the folder that was
    // given new agreements.
    QVERIFY(QFileInfo::exists(repository + QStringLiteral("/4.1.0/eula.html.sig2")));

    // Verifying is given both public keys, matching the two that signed. The missing files have to
    // be reported for both documents and not just for the first one found.
    const ProgramRun verified = runProgram(QStringLiteral(SIGNER_PATH),
                                           { QStringLiteral("verify"), key.publicKey, second.publicKey, repository });
    QCOMPARE(verified.exitCode, 1);
    QVERIFY2(verified.errors.contains("4.0.4/eula.html.sig does not exist"), verified.errors.constData());
    QVERIFY2(verified.errors.contains("4.0.4/nda.html.sig does not exist"), verified.errors.constData());
}

void TestRepositoryLayout::toolMessages_data()
{
    QTest::addColumn<QString>("command"); // the tool, then its arguments, split at '|'; @ names expanded
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // part of what it prints

    // Starts with a line break and is appended to messages, so a row also checks that the hint
    // follows directly after the message.
    const QString usage = QStringLiteral("\nRun repository_layout --help for the commands and their options.\n");
    const QString signerUsage = QStringLiteral("\nRun repository_signer --help for the commands and their options.\n");
    // Starts with a bar so that it can be added to a command that already has its other arguments.
    const QString eulaAndNda = QStringLiteral("|@source/eula.html|@source/nda.html");
    QTest::addRow("layout --help") << "layout|--help" << 0 << "usage: repository_layout agreements [--create]";
    QTest::addRow("layout --version") << "layout|--version" << 0 << "repository_layout 4.0.4\n";
    QTest::addRow("layout, no command") << "layout" << 2
                                        << QStringLiteral("repository_layout: no command given") + usage;
    QTest::addRow("layout, unknown command") << "layout|lay" << 2 << QStringLiteral("unknown command \"lay\"") + usage;
    QTest::addRow("agreements, unknown option") << QStringLiteral("layout|agreements|--colour|@repo|4.0.4") + eulaAndNda
                                                << 2 << QStringLiteral("agreements: unknown option --colour") + usage;
    QTest::addRow("agreements, a file short")
        << "layout|agreements|@repo|4.0.4|@source/eula.html" << 2
        << QStringLiteral("agreements takes REPOSITORY_FOLDER VERSION EULA_FILE NDA_FILE, 3 given") + usage;
    QTest::addRow("agreements of another version")
        << QStringLiteral("layout|agreements|@repo|4.0.5") + eulaAndNda << 1
        << "version 4.0.5 is not 4.0.4, the version this build's installer reads (from 4.0.4/ in the repository); "
           "give 4.0.4, or --other-version";
    // Any text contains an empty one, so in rows with an empty expectation only the exit code is
    // checked.
    QTest::addRow("agreements of another version, meant")
        << QStringLiteral("layout|agreements|--other-version|@repo|4.0.5") + eulaAndNda << 0 << "";
    // @missing is typo/rvx, where even the parent folder does not exist. Without --create it is
    // refused as a likely mistake; with it, in the next row, the whole path is made.
    QTest::addRow("agreements into a missing folder") << QStringLiteral("layout|agreements|@missing|4.0.4")
            + eulaAndNda << 1 << "does not exist: check the path, or give --create to make a new repository there";
    QTest::addRow("agreements into a new folder")
        << QStringLiteral("layout|agreements|--create|@missing|4.0.4") + eulaAndNda << 0 << "";
    // The two bars in a row make an empty argument. The number of arguments is then right, so the
    // answer is exit code 1 for the missing EULA and not the usage error.
    QTest::addRow("agreements, no EULA") << "layout|agreements|@repo|4.0.4||@source/nda.html" << 1
                                         << "no EULA given: give EULA_FILE";
    // Ends with the option --name and a bar, so that a row only adds the name and, where it wants,
    // further options.
    const QString addNew = QStringLiteral("layout|add|@repo|--version|4.0.4|--archive|@source/other.tbz2|--install|"
                                          "@source/install.sh|--name|");
    QTest::addRow("add, a name already there")
        << addNew + QStringLiteral("stable") << 1
        << "has a build named \"stable\" already: give --replace to replace it (its files go), or choose another name";
    QTest::addRow("add, a name already there, replaced")
        << addNew + QStringLiteral("stable|--replace") << 0 << "builds/stable-";
    // The archive and the installation script are missing too; the name is the one that is
    // reported.
    QTest::addRow("add, no name") << "layout|add|@repo|--version|4.0.4" << 1 << "no build name given: give --name NAME";
    QTest::addRow("add, a missing archive") << "layout|add|@repo|--name|x|--version|4.0.4|--archive|@source/gone.tbz2"
                                            << 1 << "gone.tbz2 does not exist: check the path";
    QTest::addRow("add, options first") << "layout|add|--name|x" << 2 << "add takes the repository folder first";
    QTest::addRow("withdraw, no such build")
        << "layout|withdraw|@repo|unstable" << 1 << "there is no build named \"unstable\" in ";
    QTest::addRow("withdraw, a name too many")
        << "layout|withdraw|@repo|a|b" << 2 << QStringLiteral("withdraw takes REPOSITORY_FOLDER NAME, 3 given") + usage;

    QTest::addRow("signer --help")
        << "signer|--help" << 0
        << "openssl pkeyutl -verify -pubin -inkey PUBLIC_KEY.pem -rawin -in FILE -sigfile FILE.sig\n";
    QTest::addRow("signer --version") << "signer|--version" << 0 << "repository_signer 4.0.4\n";
    QTest::addRow("signer, unknown command")
        << "signer|sing" << 2 << QStringLiteral("unknown command \"sing\"") + signerUsage;
    QTest::addRow("sign, unknown option")
        << "signer|sign|--foo|1|@key|@repo" << 2
        << QStringLiteral("repository_signer: sign: unknown option --foo") + signerUsage;
    QTest::addRow("sign, days not a number")
        << "signer|sign|--valid-days|x|@key|@repo" << 2
        << QStringLiteral("--valid-days: not a whole number of days, 1 or more: x") + signerUsage;
    QTest::addRow("sign, no days") << "signer|sign|--valid-days|0|@key|@repo" << 2
                                   << "--valid-days: not a whole number of days, 1 or more: 0";
    QTest::addRow("sign, days twice") << "signer|sign|--valid-days|2|--valid-days|3|@key|@repo" << 2
                                      << "sign: --valid-days given twice";
    QTest::addRow("sign, an option without its value")
        << "signer|sign|--second-key" << 2 << "sign: --second-key needs a value";
    QTest::addRow("sign, no folder") << "signer|sign|@key" << 2
                                     << "sign takes PRIVATE_KEY_FILE REPOSITORY_FOLDER after its options, 1 given";
    // @newkey is keys/new.pem, and the folder keys does not exist. It serves as a key that cannot
    // be read here and as a place where none can be created further down.
    QTest::addRow("sign, a missing key") << "signer|sign|@newkey|@repo" << 1 << "cannot read the private key file";
    QTest::addRow("sign, a key that is not one")
        << "signer|sign|@source/eula.html|@repo" << 1 << "holds no Ed25519 private key: give the PEM file";
    // The key file lies in the folder that toolMessages() compares after a refusal, so this row
    // also shows that the old key kept its content.
    QTest::addRow("new-key over a key") << "signer|new-key|@key" << 1
                                        << "exists already: an existing key is never replaced; give a new file name";
    QTest::addRow("new-key into a missing folder")
        << "signer|new-key|@newkey" << 1 << "does not exist; create it first, or give a file in another folder";
    QTest::addRow("public-key, unknown option")
        << "signer|public-key|--pam|@key" << 2 << "public-key: unknown option --pam";
    // The key is given as its text and not as a file. The repository was signed just before by its
    // private half, so this is the row where verifying succeeds.
    QTest::addRow("verify") << "signer|verify|@public|@repo" << 0 << "meta.json expires at ";
    QTest::addRow("verify, no folder") << "signer|verify|@public" << 2
                                       << "verify takes PUBLIC_KEY... REPOSITORY_FOLDER, 1 given";
    QTest::addRow("sign-file, no file") << "signer|sign-file|@key" << 2 << "sign-file takes PRIVATE_KEY_FILE FILE";
}

// What each tool says, on the standard streams, when it is asked for help or
// refuses; a refusal changes nothing.
void TestRepositoryLayout::toolMessages()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir folder;
    const QString repository = newRepository(folder);
    QVERIFY(!repository.isEmpty());
    // This build is what the rows about a name already there run into, and what gives the signing
    // and verifying rows something to work on.
    QCOMPARE(addBuild(repository, build(QStringLiteral("stable"))), QString());
    const TestSigningKey key = newTestSigningKey();
    QVERIFY(signWith(repository, key));
    const QString keyPath = folder.filePath(QStringLiteral("maker.pem"));
    QVERIFY(writeFile(keyPath, key.privateKeyPem));
    const QStringList before = treeState(folder.path());

    const ProgramRun run
        = runTableCommand(command,
                          { { QStringLiteral("@repo"), repository },
                            { QStringLiteral("@missing"), folder.filePath(QStringLiteral("typo/rvx")) },
                            { QStringLiteral("@key"), keyPath },
                            { QStringLiteral("@newkey"), folder.filePath(QStringLiteral("keys/new.pem")) },
                            { QStringLiteral("@public"), key.publicKey } });
    const QString printed = QString::fromLocal8Bit(run.output + run.errors);
    // Checked with QVERIFY2 so that a wrong exit code comes with all that the tool printed, which
    // usually names the cause.
    QVERIFY2(run.exitCode == exitCode, qPrintable(printed));
    QVERIFY2(printed.contains(said), qPrintable(printed));
    // The snapshot is compared only for refusals; a command that succeeds, such as one with
    // --create or --replace, may change the folder.
    if (exitCode != 0)
        QCOMPARE(treeState(folder.path()), before);
}

// The include below has to follow the class: it holds the meta-object code for it, which a
// Q_OBJECT class declared in a .cpp file gets from nowhere else.
INSTALLER_TEST_MAIN(TestRepositoryLayout)
#include "tst_repositorylayout.moc"
