/*
 * Walks the installer's wizard through an online installation against a local HTTP server and
 * checks what the user sees, what is stored on disk and which requests the server received. Each
 * test row gets a fresh road, which holds the server, the repository laid out on it, the wizard
 * and the recorders of messages, quit requests and commands. A test first sets the responses, keys
 * and time limits, since a page sends its requests as it is entered, and only then moves the
 * wizard on. Results arrive through the event loop, so the tests wait for a page, a label or a
 * quit request before they compare. The outcomes differ by stage: a broken transfer of an
 * agreement leaves the compiled-in text in place, while a failed manifest or component ends the
 * road with one message.
 */
#include "net/manifestsignature.h"
#include "repositorysigning.h"
#include "support/bytepattern.h"
#include "support/fileopenwatch.h"
#include "support/onlineroad.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/testrepository.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

using namespace WizardWalk;

namespace {

// The tests compare titles and messages as whole strings, so a change of wording in the wizard has
// to be made here as well.
const QString failedToDownload = QStringLiteral("Failed to download");
// Expected when the server does answer for an agreement, but with something that cannot be used,
// such as 404, 204 or 206. A connection that breaks gives no message at all.
const QString agreementFailure
    = QStringLiteral("Failed to download a required component. Please try an offline installer.");
const QString manifestFailure
    = QStringLiteral("Failed to download the package manifests. Please try again or contact technical support.");
const QString componentFailure
    = QStringLiteral("Failed to download a package component. Please try again or contact technical support.");

// Reads a stored file back for comparison. A file that cannot be opened, or an empty path, gives a
// marker instead of an empty array; otherwise the row with a zero-byte archive would pass even if
// no file had been written.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Record key to the component's path below the repository and its bytes.
using Components = QHash<QString, QPair<QString, QByteArray>>;
// Lets QTest columns and QFETCH carry the type inside a QVariant. The alias is needed because the
// macro would split the full template type at its commas.
Q_DECLARE_METATYPE(Components)

namespace {

// One entry of the lists given to components(). Within the unnamed namespace the plain name means
// this struct. The test functions write ::Component for the wizard's type of that name, because
// the plain name would be ambiguous there.
struct Component
{
    // Key of the manifest record: binary, install, uninstall or upgrade.
    const char *key;
    // UTF-8 path below the repository. An empty path stands for a component that the record names
    // but that has nothing to fetch.
    const char *path;
    QByteArray bytes;
};

// Turns a literal list into the hash that the repository publishes. The order of the list is lost,
// and of two entries with the same key the later one stays.
Components components(std::initializer_list<Component> list)
{
    Components result;
    for (const Component &component : list)
        result.insert(QLatin1String(component.key), { QString::fromUtf8(component.path), component.bytes });
    return result;
}

} // namespace

// QTest runs the private slots by name. A slot ending in _data fills a table, and the slot without
// that ending runs once for each row and fetches the columns by their names, so a column name has
// to be the same in both.
class TestOnlineRoad : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() before and cleanup() after each row, not just each function, so no row
    // sees the server or wizard of another.
    void init();
    void cleanup();

    void agreements_data();
    void agreements();
    void manifest_data();
    void manifest();
    void manifestFailures_data();
    void manifestFailures();
    void componentStages_data();
    void componentStages();
    void componentFailures_data();
    void componentFailures();
    void unknownLength();
    void redirectedComponentLeavesProgressAlone();
    void componentFileCannotBeCreated();
    void untrustedCertificate();
    void outsideMarkupLoadsNothing_data();
    void outsideMarkupLoadsNothing();
    void signedRepository_data();
    void signedRepository();
    void silentServer_data();
    void silentServer();
    void lateReplyOfAnEarlierVisit_data();
    void lateReplyOfAnEarlierVisit();
    void minimumTransferRate_data();
    void minimumTransferRate();
    void refusalThatNeverEnds_data();
    void refusalThatNeverEnds();
    void signedAgreements_data();
    void signedAgreements();
    void swappedAgreements_data();
    void swappedAgreements();
    void keyChange_data();
    void keyChange();
    void sampleRepositoryIsSigned();

private:
    // Publishes the components, signed by a new maker's key that the wizard
    // is given, or unsigned.
    void publish(const Components &all, bool signedRepository);
    // Serves the first signature of a signed file made by a key the wizard
    // does not know, so that the wizard goes on to the second.
    void signFirstWithAnotherKey(const QString &signedFile);

    // The only state shared by the slots. It exists from init() to cleanup(), so the _data slots,
    // which run outside that span, must not use it.
    std::unique_ptr<OnlineRoad> road;
};

// Call this before the wizard leaves the first pages. The private key is dropped on return, so a
// test that wants to sign something else as the maker has to make its own key and call
// publishSigned() itself. Unsigned, the wizard's keys are left as they are.
void TestOnlineRoad::publish(const Components &all, bool signedRepository)
{
    if (!signedRepository) {
        road->repository.publish(all);
        return;
    }
    const TestSigningKey maker = newTestSigningKey();
    road->repository.publishSigned(all, maker);
    road->wizard.setRepositoryPublicKeys({ maker.publicKey });
}

void TestOnlineRoad::signFirstWithAnotherKey(const QString &signedFile)
{
    // signedFiles holds the exact bytes each signature covers, by path, and is filled by signing.
    // This therefore works only after a signed publish; for an unknown path value() would give an
    // empty array.
    const QByteArray bytes = road->repository.signedFiles.value(signedFile);
    // The signature is well formed and covers the right bytes. Only its maker is wrong, which is
    // the case that sends the wizard to the second signature file; that file is left to the
    // caller.
    road->repository.setFile(signedFile + QStringLiteral(".sig"),
                             TestResponse::ok(signatureToText(signBytes(bytes, newTestSigningKey().privateKeyPem))));
}

void TestOnlineRoad::init()
{
    road = std::make_unique<OnlineRoad>();
    // A failure in init() makes QTest skip the row, so a server without a port does not show up as
    // a string of failed downloads.
    QVERIFY(road->listening);
}

void TestOnlineRoad::cleanup()
{
    // The wizard is a top-level widget itself and has to be destroyed before the check. Any widget
    // found after that was left behind by the test, for example a message box.
    road.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The rows cover three outcomes: the served text is shown, the compiled-in text stays, or the road
// ends with a message. Transfers that break belong to the second, answers that are complete but
// unusable to the third.
void TestOnlineRoad::agreements_data()
{
    QTest::addColumn<TestResponse>("eula");
    QTest::addColumn<TestResponse>("nda");
    QTest::addColumn<QString>("shown"); // text the EULA view holds; empty when the road ends
    QTest::addColumn<QString>("failure"); // text of the failure message, if any

    const TestResponse nda = TestResponse::ok("<p>Served NDA</p>");
    QTest::addRow("served") << TestResponse::ok("<p>Served EULA</p>") << nda << "Served EULA"
                            << "";
    // A successful answer without text does not blank the page: the compiled-in agreement stays
    // and the road goes on.
    QTest::addRow("empty body") << TestResponse::ok("") << nda << "Built-in EULA"
                                << "";
    // The length is given because the constructor would otherwise stop at the zero byte: 13 bytes
    // before it, the zero itself and 12 after it make 26. The view is expected to show the text
    // only up to the zero.
    QTest::addRow("zero byte inside") << TestResponse::ok(QByteArray("<p>Before</p>\0<p>After</p>", 26)) << nda
                                      << "Before"
                                      << "";
    // The characters take two or three bytes each in UTF-8, so decoding the body as Latin-1 would
    // make this row fail.
    QTest::addRow("UTF-8") << TestResponse::ok("<p>Zürich – 東京</p>") << nda << QString::fromUtf8("Zürich – 東京")
                           << "";
    QTest::addRow("redirected") << TestResponse::redirect("/mirror/eula.html") << nda << "Mirrored EULA"
                                << "";
    // /hop redirects to the address used in the row above, so the wizard has to follow two
    // redirects in a row.
    QTest::addRow("chain of two") << TestResponse::redirect("/hop") << nda << "Mirrored EULA"
                                  << "";
    // The EULA arrives intact here. The NDA alone is enough to end the road, although this road
    // does not show it.
    QTest::addRow("NDA 404") << TestResponse::ok("<p>Served EULA</p>") << TestResponse::withStatus(404) << ""
                             << agreementFailure;
    // 204 and 206 are success codes in HTTP, but one has no body and the other only a part of it.
    // Neither may pass for the agreement.
    QTest::addRow("EULA 204") << TestResponse::withStatus(204) << nda << "" << agreementFailure;
    QTest::addRow("EULA 206") << TestResponse::withStatus(206, "<p>Part</p>") << nda << "" << agreementFailure;
    // A redirect away from HTTP is not followed. It counts as a wrong answer with a message, not
    // as a server that cannot be reached.
    QTest::addRow("redirected to a local file")
        << TestResponse::redirect("file:///etc/hostname") << nda << "" << agreementFailure;
    // A server that is not there leaves the compiled-in texts in place.
    TestResponse dropped;
    // Used for both agreements, so neither of them can bring a message of its own.
    dropped.dropConnection = true;
    QTest::addRow("connection dropped") << dropped << dropped << "Built-in EULA"
                                        << "";
    // Cut off at the memory limit, like a connection that broke.
    QTest::addRow("endless EULA") << TestResponse::endlessBody(QByteArray(64 * 1024, 'x')) << nda << "Built-in EULA"
                                  << "";
}

void TestOnlineRoad::agreements()
{
    QFETCH(TestResponse, eula);
    QFETCH(TestResponse, nda);
    QFETCH(QString, shown);
    QFETCH(QString, failure);

    road->repository.setEula(eula);
    road->repository.setNda(nda);
    // These two are set on the server by their absolute paths, outside the repository, and in
    // every row. Only the redirecting rows ever ask for them.
    road->server.setResponse(QStringLiteral("/hop"), TestResponse::redirect("/mirror/eula.html"));
    road->server.setResponse(QStringLiteral("/mirror/eula.html"), TestResponse::ok("<p>Mirrored EULA</p>"));

    QVERIFY(chooseOnlineInstallation(road->wizard));
    // An empty failure text decides which way the row goes: on to the EULA page, or to a message
    // while the wizard stays where the download began.
    if (failure.isEmpty()) {
        QVERIFY(leaveProxyPage(road->wizard));
        QVERIFY(child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(shown));
        // contains() above would also be satisfied by a text that runs on after the zero byte, so
        // the row with that byte needs this second check.
        if (shown == QLatin1String("Before"))
            QVERIFY(!child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(QLatin1String("After")));
        QCOMPARE(road->quitRequested.count(), 0);
    } else {
        road->wizard.next();
        // The download fails some time after next() has returned. The macro runs the event loop
        // until the quit request arrives or the long wait is over.
        QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
        QCOMPARE(road->answerer.titles, QStringList { failedToDownload });
        QCOMPARE(road->answerer.texts, QStringList { failure });
        // A failure asks to quit but does not move the wizard, so the page tells at which stage
        // the road ended.
        QCOMPARE(road->wizard.currentId(), int(PreparingPage));
    }
}

// The names are the entries of the version list joined by blanks, and current is the index
// selected without any action of the user; -1 means that nothing is selected.
void TestOnlineRoad::manifest_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("description");

    // Weights 5, 2, 2: the first of the two lightest.
    QTest::addRow("lowest weight, earliest wins") << "manifest_lowest_weight_earliest_wins.json"
                                                  << "a b c" << 1 << "B!";
    // Without weights no entry is preferred, so the first one is selected, just as the earlier of
    // two equal weights wins in the row above.
    QTest::addRow("no weights") << "manifest_no_weights.json"
                                << "a b" << 0 << "a 4.0.4";
    QTest::addRow("other versions passed over") << "manifest_other_versions_passed_over.json"
                                                << "a" << 0 << "a 4.0.4";
    // Entries for other versions are not an error. The page is reached with an empty list, and the
    // description label explains why.
    QTest::addRow("only other versions") << "manifest_only_other_versions.json"
                                         << "" << -1 << "No Tessaline SE versions are available online at this time.";
}

void TestOnlineRoad::manifest()
{
    QFETCH(QString, fixture);
    QFETCH(QString, names);
    QFETCH(int, current);
    QFETCH(QString, description);

    road->repository.publish(Components());
    // QFINDTESTDATA gives an empty string when it finds nothing. Opening then fails, and the check
    // below reports it before the wizard has started.
    QFile manifest(QFINDTESTDATA(QStringLiteral("data/") + fixture));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // Comes after publish(), so that the fixture replaces the manifest which that put in place.
    road->repository.setManifest(TestResponse::ok(manifest.readAll()));
    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    // Returns once the manifest has been read and the version page is shown, so the widgets below
    // can be read without waiting.
    QVERIFY(agreeToEula(road->wizard));

    auto *list = child<QComboBox>(road->wizard, "versionComboBox");
    QStringList shownNames;
    for (int i = 0; i < list->count(); ++i)
        shownNames.append(list->itemText(i));
    // An empty list joins to an empty string, which is what the row without a matching version
    // expects.
    QCOMPARE(shownNames.join(QLatin1Char(' ')), names);
    QCOMPARE(list->currentIndex(), current);
    QCOMPARE(child<QLabel>(road->wizard, "packageDescriptionLabel")->text(), description);
    QCOMPARE(child<QProgressBar>(road->wizard, "selectionProgressBar")->value(), 2);

    if (names.isEmpty()) {
        // Nothing to download: the empty choice is refused on the next page.
        road->wizard.next();
        QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
        QCOMPARE(road->answerer.titles, QStringList { QStringLiteral("Package corruption") });
        // The EULA, the NDA and the manifest. A fourth request would mean that the wizard tried to
        // download something for the empty choice.
        QCOMPARE(road->server.requests().size(), 3);
    }
}

// Two messages are told apart here. An answer that arrives complete but is no usable manifest is
// an invalid response; a transfer that fails or is refused is a failed download.
void TestOnlineRoad::manifestFailures_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString invalid = QStringLiteral("Invalid Server Response");
    const QString invalidText = QStringLiteral("Invalid Server Response. There is a problem with "
                                               "the remote product install server or repository.");
    // Correct JSON, but the top level has to be an array of records.
    QTest::addRow("top level object") << TestResponse::ok("{\"name\": \"a\"}") << invalid << invalidText;
    QTest::addRow("not JSON") << TestResponse::ok("<html>maintenance</html>") << invalid << invalidText;
    QFile withoutInstall(QFINDTESTDATA("data/manifest_entry_without_install.json"));
    QVERIFY(withoutInstall.open(QIODevice::ReadOnly));
    QTest::addRow("entry without install") << TestResponse::ok(withoutInstall.readAll()) << invalid << invalidText;
    QTest::addRow("404") << TestResponse::withStatus(404) << failedToDownload << manifestFailure;
    // Complete, this text is an array with one record that names a version, an archive and an
    // install script. Only the cut after 10 bytes makes the row fail.
    TestResponse cut = TestResponse::ok("[{\"version\": \"4.0.4\", \"binary\": \"b\", \"install\": \"i\"}]");
    cut.cutAfter = 10;
    QTest::addRow("cut short") << cut << failedToDownload << manifestFailure;
    TestResponse dropped;
    dropped.dropConnection = true;
    QTest::addRow("connection dropped") << dropped << failedToDownload << manifestFailure;
    // If it were followed, this address would deliver an array that parses, though an empty one.
    // The download message therefore shows that the redirect itself was refused.
    QTest::addRow("redirected to data") << TestResponse::redirect("data:,[]") << failedToDownload << manifestFailure;
    // White space is allowed before a JSON value, so these blanks are never a syntax error. The
    // transfer has to be ended by its size, and that counts as a failed download.
    QTest::addRow("endless") << TestResponse::endlessBody(QByteArray(64 * 1024, ' ')) << failedToDownload
                             << manifestFailure;
}

void TestOnlineRoad::manifestFailures()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, title);
    QFETCH(QString, text);

    road->repository.publish(Components());
    road->repository.setManifest(response);
    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    // The steps of agreeToEula() are done by hand here, because the wizard is not going to reach
    // the version page.
    child<QCheckBox>(road->wizard, "eulaAgreeCheckBox")->setChecked(true);
    road->wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
    QCOMPARE(road->answerer.titles, QStringList { title });
    QCOMPARE(road->answerer.texts, QStringList { text });
    // The wizard is still on the page that fetches the manifest, so no version was offered.
    QCOMPARE(road->wizard.currentId(), int(PreparingSelectionPage));
}

// Stages are numbered 0 for the archive, 1 for install, 2 for uninstall and 3 for upgrade. A
// component that is left out keeps its number, so the list may have gaps. The order has to match
// the keys array in componentStages().
void TestOnlineRoad::componentStages_data()
{
    QTest::addColumn<Components>("components");
    QTest::addColumn<QList<int>>("stages"); // in the order they are fetched

    // 3 MiB and 5 bytes, 3145733 in all. The odd end makes sure that a last block which is not
    // full gets written too.
    const QByteArray archive = pattern(3 * 1024 * 1024 + 5, 1);
    const QByteArray install = "#!/bin/bash\necho install\n";
    const QByteArray uninstall = "#!/bin/bash\necho uninstall\n";
    const QByteArray upgrade = "#!/bin/bash\necho upgrade\n";
    QTest::addRow("archive and install script")
        << components({ { "binary", "4.0.4/tessaline.tbz2", archive }, { "install", "4.0.4/install.sh", install } })
        << QList<int> { 0, 1 };
    // The upgrade script is still announced as component 4 of 4 after component 2; the numbers do
    // not close up.
    QTest::addRow("without uninstall script") << components({ { "binary", "4.0.4/tessaline.tbz2", archive },
                                                              { "install", "4.0.4/install.sh", install },
                                                              { "upgrade", "4.0.4/upgrade.sh", upgrade } })
                                              << QList<int> { 0, 1, 3 };
    QTest::addRow("all four") << components({ { "binary", "4.0.4/tessaline.tbz2", archive },
                                              { "install", "4.0.4/install.sh", install },
                                              { "uninstall", "4.0.4/uninstall.sh", uninstall },
                                              { "upgrade", "4.0.4/upgrade.sh", upgrade } })
                              << QList<int> { 0, 1, 2, 3 };
    // A key with an empty path is skipped just like a key that is not there, so the stages go from
    // 0 straight to 3.
    QTest::addRow("empty install and uninstall texts") << components({ { "binary", "4.0.4/tessaline.tbz2", archive },
                                                                       { "install", "", "" },
                                                                       { "uninstall", "", "" },
                                                                       { "upgrade", "4.0.4/upgrade.sh", upgrade } })
                                                       << QList<int> { 0, 3 };
    // Here the file is empty but its path is not, so it is fetched and stored like any other. Only
    // an empty path means that there is nothing to fetch.
    QTest::addRow("zero-byte archive") << components({ { "binary", "4.0.4/empty.tbz2", "" }, { "install", "", "" } })
                                       << QList<int> { 0 };
    // A blank cannot stand in a URL as it is. The requests are counted by path at the end of the
    // test, so a wrongly encoded path would show up there too.
    QTest::addRow("blank in the path") << components(
        { { "binary", "4.0.4/Tessaline SE.tbz2", archive }, { "install", "4.0.4/in stall.sh", install } })
                                       << QList<int> { 0, 1 };
}

// Each component is held back after its first bytes, so the page can be seen
// while it arrives. The toolkit reports progress at most every 100 ms, so the
// first bytes come in two pieces, 150 ms apart.
void TestOnlineRoad::componentStages()
{
    QFETCH(Components, components);
    QFETCH(QList<int>, stages);

    road->repository.publish(components);
    // The position in this array is the stage number, and it is also the value cast to the
    // wizard's component type further down.
    const char *keys[] = { "binary", "install", "uninstall", "upgrade" };
    for (int stage : qAsConst(stages)) {
        const auto component = components.value(QLatin1String(keys[stage]));
        TestResponse response = TestResponse::ok(component.second);
        // A component shorter than 10 bytes can only be held after what it has, so the zero-byte
        // archive is held after 0 bytes. The scripts are all longer than 10.
        response.holdAfter = qMin(10, component.second.size());
        response.slowChunkSize = 5;
        response.slowIntervalMs = 150;
        // Replaces the plain response from publish() under the same path; the other components
        // stay as published.
        road->repository.setFile(component.first, response);
    }
    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(agreeToEula(road->wizard));
    road->wizard.next();
    // Can be checked at once, because the first component is held and so the page cannot have
    // finished yet.
    QCOMPARE(road->wizard.currentId(), int(DownloadingPage));

    for (int stage : qAsConst(stages)) {
        const QByteArray bytes = components.value(QLatin1String(keys[stage])).second;
        // The label counts from 1 and the bar below from 0, since the bar shows how many stages
        // are done. At stage 3 the label says component 4 of 4 while the bar stands at 3 of 4.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(road->wizard, "stageLabel")->text(),
                                  QStringLiteral("Component %1 of 4.").arg(stage + 1), longWaitMs);
        QCOMPARE(child<QProgressBar>(road->wizard, "stageProgressBar")->value(), stage);
        QCOMPARE(child<QProgressBar>(road->wizard, "stageProgressBar")->maximum(), 4);
        // The zero-byte archive has no first bytes to report, so there is no byte line to wait
        // for.
        if (!bytes.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(road->wizard, "byteLabel")->text(),
                                      QStringLiteral("Downloaded 10 of %1 bytes...").arg(bytes.size()), longWaitMs);
        // Lets the held transfer finish. It has to come after the checks of this stage, since the
        // page goes on to the next component as soon as it can; that one is then held in its turn.
        road->server.resume();
    }
    QVERIFY(waitForPage(road->wizard, InstallingPage));
    QCOMPARE(road->quitRequested.count(), 0);

    // Goes through all four stages, including those left out. A component that was not fetched
    // must have no file path, because the installation would otherwise be handed a file that
    // nobody downloaded.
    for (int stage = 0; stage < 4; ++stage) {
        const QString path = road->wizard.componentFilePath(::Component(stage));
        if (!stages.contains(stage)) {
            QVERIFY2(path.isEmpty(), qPrintable(path));
            continue;
        }
        const auto component = components.value(QLatin1String(keys[stage]));
        QCOMPARE(fileBytes(path), component.second);
        // Exactly one request for each component: nothing is fetched twice, and nothing is fetched
        // again after the hold.
        QCOMPARE(road->server.requestCount(TestRepository::path(component.first)), 1);
    }
}

// An empty failing path marks the row in which no component can be asked for at all. The test then
// expects no further request instead of a last one.
void TestOnlineRoad::componentFailures_data()
{
    QTest::addColumn<Components>("components");
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<TestResponse>("failingResponse");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const Components all = components({ { "binary", "a.tbz2", pattern(100000, 2) },
                                        { "install", "install.sh", "i" },
                                        { "uninstall", "uninstall.sh", "u" },
                                        { "upgrade", "upgrade.sh", "g" } });
    // The three components before it arrive intact. A failure at the very end must still keep the
    // wizard from going on to the installation.
    QTest::addRow("404 on the last component")
        << all << "upgrade.sh" << TestResponse::withStatus(404) << failedToDownload << componentFailure;
    // The same bytes as published, but the connection ends after half of them, so the length is
    // the only thing wrong.
    TestResponse cut = TestResponse::ok(pattern(100000, 2));
    cut.cutAfter = 50000;
    QTest::addRow("archive cut short") << all << "a.tbz2" << cut << failedToDownload << componentFailure;
    TestResponse dropped;
    dropped.dropConnection = true;
    QTest::addRow("install script dropped") << all << "install.sh" << dropped << failedToDownload << componentFailure;
    QTest::addRow("archive redirected to a local file")
        << all << "a.tbz2" << TestResponse::redirect("file:///etc/hostname") << failedToDownload << componentFailure;
    const QString corruptionText = QStringLiteral("The selected package is corrupted or the download was interrupted. "
                                                  "Please restart the installer and try "
                                                  "again or contact technical support for assistance.");
    // The archive is the one component a package cannot do without. Its empty path is treated as a
    // damaged package before anything is requested, so the response in this row is not used.
    QTest::addRow("empty archive text") << components({ { "binary", "", "" }, { "install", "install.sh", "i" } }) << ""
                                        << TestResponse() << "Package corruption" << corruptionText;
}

void TestOnlineRoad::componentFailures()
{
    QFETCH(Components, components);
    QFETCH(QString, failingPath);
    QFETCH(TestResponse, failingResponse);
    QFETCH(QString, title);
    QFETCH(QString, text);

    road->repository.publish(components);
    if (!failingPath.isEmpty())
        road->repository.setFile(failingPath, failingResponse);
    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(agreeToEula(road->wizard));
    // Taken on the version page, after the agreements and the manifest have been fetched, so that
    // only requests made by the download page are counted.
    const int requestsBefore = road->server.requests().size();
    road->wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
    QCOMPARE(road->answerer.titles, QStringList { title });
    QCOMPARE(road->answerer.texts, QStringList { text });
    QCOMPARE(road->wizard.currentId(), int(DownloadingPage));
    // In the other rows the failing component has to be the last thing requested: after a failure
    // the wizard does not go on to the next component.
    if (failingPath.isEmpty())
        QCOMPARE(road->server.requests().size(), requestsBefore);
    else
        QCOMPARE(road->server.requests().last().path, TestRepository::path(failingPath));
}

void TestOnlineRoad::unknownLength()
{
    // Only the path matters here. The empty bytes are replaced by the response set below, and the
    // install script has an empty path, so the archive is the only download.
    road->repository.publish(components({ { "binary", "a.tbz2", QByteArray() }, { "install", "", "" } }));
    TestResponse response = TestResponse::ok(pattern(10000, 3));
    // The end of the body is marked by closing the connection and no length is announced, so the
    // page cannot know the total.
    response.framing = TestResponse::CloseDelimited;
    // The hold comes after two pieces of 2048 bytes, 150 ms apart. The second is therefore far
    // enough from the first to be reported, and the label can settle at 4096.
    response.holdAfter = 4096;
    // Progress is reported at most every 100 ms.
    response.slowChunkSize = 2048;
    response.slowIntervalMs = 150;
    road->repository.setFile(QStringLiteral("a.tbz2"), response);

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(agreeToEula(road->wizard));
    road->wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(road->wizard, "byteLabel")->text(),
                              QStringLiteral("Downloaded 4096 of unknown number of bytes..."), longWaitMs);
    road->server.resume();
    QVERIFY(waitForPage(road->wizard, InstallingPage));
    // Without an announced length, the close of the connection is the only sign of the end. The
    // comparison shows that the 5904 bytes after the hold were stored as well.
    QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), pattern(10000, 3));
}

// Only the first reply of a component reports its progress: while the
// redirected archive arrives, the byte line does not move.
void TestOnlineRoad::redirectedComponentLeavesProgressAlone()
{
    const QByteArray archive = pattern(200000, 4);
    road->repository.publish(components({ { "binary", "a.tbz2", QByteArray() }, { "install", "", "" } }));
    // The repository's own path answers with nothing but the redirect; the bytes come from an
    // address outside the repository.
    road->repository.setFile(QStringLiteral("a.tbz2"), TestResponse::redirect("/mirror/a.tbz2"));
    TestResponse held = TestResponse::ok(archive);
    // Holds the second reply after 1000 of its 200000 bytes, so that the label can be read while
    // the archive is under way.
    held.holdAfter = 1000;
    road->server.setResponse(QStringLiteral("/mirror/a.tbz2"), held);

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(agreeToEula(road->wizard));
    road->wizard.next();
    // Waits for the request and not for the label, because the label is expected not to change.
    QTRY_COMPARE_WITH_TIMEOUT(road->server.requestCount(QStringLiteral("/mirror/a.tbz2")), 1, longWaitMs);
    const QString before = child<QLabel>(road->wizard, "byteLabel")->text();
    // The total of 200000 is known only from the second reply. Its digits in the label would mean
    // that this reply had reported its progress.
    QVERIFY(!before.contains(QString::number(archive.size())));
    road->server.resume();
    QVERIFY(waitForPage(road->wizard, InstallingPage));
    // Checked again at the end, when a last progress report of the complete archive would have
    // arrived.
    QVERIFY(!child<QLabel>(road->wizard, "byteLabel")->text().contains(QString::number(archive.size())));
    QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), archive);
}

void TestOnlineRoad::componentFileCannotBeCreated()
{
    road->repository.publish(components({ { "binary", "a.tbz2", "archive" }, { "install", "install.sh", "i" } }));
    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(agreeToEula(road->wizard));

    // A null array means that the variable was not set, which is different from set but empty. The
    // code below uses this to put back exactly the earlier state.
    const QByteArray temp = qgetenv("TMPDIR");
    // A folder that exists but where no file can be made.
    qputenv("TMPDIR", "/proc");
    // The page creates the component's file while it is being entered, so the changed folder is
    // needed only during this call.
    road->wizard.next();
    // Restored before the waiting macro below, which leaves the function when it fails. The tests
    // after this one would otherwise run with a folder in which no file can be made.
    if (temp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temp);
    QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
    QCOMPARE(road->answerer.texts, QStringList { componentFailure });
    // The file is created before the request is sent, so without a file the server is not asked at
    // all.
    QCOMPARE(road->server.requestCount(TestRepository::path(QStringLiteral("a.tbz2"))), 0);
}

// Certificates are verified: the agreements fall back to the compiled-in
// texts as for an unreachable server, and the manifest fails.
void TestOnlineRoad::untrustedCertificate()
{
    TestHttpServer secure;
    // A server of its own that speaks TLS with a certificate from the test data, for which the
    // wizard has no reason to vouch.
    QVERIFY(secure.listenTls(QFINDTESTDATA("data/loopback_tls.crt"), QFINDTESTDATA("data/loopback_tls.key")));
    TestRepository secureRepository(secure);
    secureRepository.publish(components({ { "binary", "a.tbz2", "archive" }, { "install", "install.sh", "i" } }));
    // The wizard is pointed away from the road's plain server, so the responses of that one play
    // no part here.
    road->wizard.setRepositoryBaseUrl(secureRepository.baseUrl());

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    QVERIFY(child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(QLatin1String("Built-in EULA")));
    // Done by hand, as the manifest is going to fail and the version page will not be reached.
    child<QCheckBox>(road->wizard, "eulaAgreeCheckBox")->setChecked(true);
    road->wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(road->quitRequested.count(), 1, longWaitMs);
    QCOMPARE(road->answerer.texts, QStringList { manifestFailure });
    // The connection ends in the handshake, before any HTTP request is sent, so the server does
    // not even learn which paths were wanted.
    QCOMPARE(secure.requests().size(), 0);
}

void TestOnlineRoad::outsideMarkupLoadsNothing_data()
{
    QTest::addColumn<bool>("inDetails"); // or in the EULA
    QTest::addRow("agreement") << false;
    QTest::addRow("version details") << true;
}

// The server's markup renders, but a file it names is not read.
void TestOnlineRoad::outsideMarkupLoadsNothing()
{
    QFETCH(bool, inDetails);
    // Holds a real picture that can be read. If the markup were allowed to load it, the attempt
    // would succeed and be seen by the watch.
    QTemporaryDir bait;
    QVERIFY(bait.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(bait.filePath(QStringLiteral("picture.png"))));
    // The path is absolute, so the picture would be found no matter which folder the text widget
    // starts from.
    const QString markup = QStringLiteral("<b>Served</b> <img src=\"%1/picture.png\">").arg(bait.path());

    road->repository.publish(components({ { "binary", "a.tbz2", "archive" }, { "install", "install.sh", "i" } }));
    // The same markup goes either into the details of a version or into the EULA, since the two
    // are shown by different widgets, a QLabel and a QTextEdit.
    if (inDetails)
        road->repository.setManifest(
            QJsonArray { testRecord(QStringLiteral("a"),
                                    { { QStringLiteral("details"), markup },
                                      { QStringLiteral("binary"), QStringLiteral("a.tbz2") },
                                      { QStringLiteral("install"), QStringLiteral("install.sh") } }) });
    else
        road->repository.setEula(TestResponse::ok(markup.toUtf8()));
    // Started only now, because saving the picture opened a file in this very folder.
    FileOpenWatch watch(bait.path());
    QVERIFY(watch.isValid());

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    // Renders the page into a pixmap. Text widgets may look for images only when they lay out or
    // paint their text, so merely reaching the page would prove little. The version page is
    // rendered the same way below.
    road->wizard.grab();
    QVERIFY(agreeToEula(road->wizard));
    road->wizard.grab();
    QCOMPARE(watch.opened(), QStringList());
    // Makes sure that the markup did reach the widget. An empty list of opened files would mean
    // nothing if the text had never been shown.
    if (inDetails)
        QVERIFY(child<QLabel>(road->wizard, "packageDescriptionLabel")->text().contains(QLatin1String("Served")));
    else
        QVERIFY(child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(QLatin1String("Served")));
}

namespace {

// Each value stands for one departure from a correctly signed repository. The switch in
// signedRepository() lists them all without a default, so a compiler can warn when a new value
// gets no case.
enum class Tampering {
    None,
    NoKeyBuiltIn, // the installer checks nothing, as before signing existed
    ManifestChanged,
    SignatureMissing,
    SignatureFromAnotherKey,
    SignatureTruncated,
    SignatureNotBase64,
    DigestChanged,
    ArchiveByteChanged,
    ScriptByteChanged,
    DigestMissing,
    ComponentLonger,
    ComponentShorter,
    ComponentEndless,
    SizeMissing,
    ManifestExpired,
    ManifestWithoutExpiry, // signed by a signer older than expiries
};

// The same wording as in manifestFailures_data(): a signature that is refused looks to the user
// like any other unusable manifest.
const QString invalidResponse = QStringLiteral("Invalid Server Response");
const QString expiredText
    = QStringLiteral("The repository's package list has expired. Please try again later or contact technical support.");
const QString invalidResponseText = QStringLiteral(
    "Invalid Server Response. There is a problem with the remote product install server or repository.");

// Both archives have 300000 bytes, so putting one in place of the other cannot be noticed by the
// size, only by the digest.
const QByteArray signedArchive = pattern(300000, 5);
const QByteArray attackerArchive = pattern(300000, 6);

QByteArray withByteFlipped(QByteArray bytes, int at)
{
    // Works on the copy passed in, so the caller's array is unchanged. The exclusive or with 1
    // turns, say, 0x41 into 0x40 and thus changes any value. The position has to lie within the
    // array.
    bytes[at] = char(bytes.at(at) ^ 0x01);
    return bytes;
}

// Gives 64 lower-case hex digits, the form in which the tests put digests into the manifest's
// sha256 object.
QString sha256Text(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Stands outside the unnamed namespace because it specialises a template of Qt, which cannot be
// done from within another namespace.
Q_DECLARE_METATYPE(Tampering)

void TestOnlineRoad::signedRepository_data()
{
    // The rows form three groups: the build installs; the manifest is refused before anything is
    // offered; or the manifest is accepted and a component fails while it is downloaded. The
    // expected title and text decide which checks the test applies.
    QTest::addColumn<Tampering>("tampering");
    QTest::addColumn<QString>("title"); // of the failure message; empty when the build installs
    QTest::addColumn<QString>("text");

    QTest::addRow("as signed") << Tampering::None << ""
                               << "";
    QTest::addRow("no key built in") << Tampering::NoKeyBuiltIn << ""
                                     << "";
    QTest::addRow("manifest changed after signing")
        << Tampering::ManifestChanged << invalidResponse << invalidResponseText;
    QTest::addRow("signature missing") << Tampering::SignatureMissing << invalidResponse << invalidResponseText;
    QTest::addRow("signature from another key")
        << Tampering::SignatureFromAnotherKey << invalidResponse << invalidResponseText;
    QTest::addRow("signature truncated") << Tampering::SignatureTruncated << invalidResponse << invalidResponseText;
    QTest::addRow("signature not base64") << Tampering::SignatureNotBase64 << invalidResponse << invalidResponseText;
    QTest::addRow("digest changed to the attacker's archive")
        << Tampering::DigestChanged << invalidResponse << invalidResponseText;
    QTest::addRow("archive byte changed") << Tampering::ArchiveByteChanged << failedToDownload << componentFailure;
    QTest::addRow("upgrade script byte changed")
        << Tampering::ScriptByteChanged << failedToDownload << componentFailure;
    // Missing entries for a digest or a size are not taken as permission to skip the check: the
    // component fails, although the manifest itself is correctly signed.
    QTest::addRow("install script digest missing") << Tampering::DigestMissing << failedToDownload << componentFailure;
    QTest::addRow("archive longer than signed") << Tampering::ComponentLonger << failedToDownload << componentFailure;
    QTest::addRow("archive shorter than signed") << Tampering::ComponentShorter << failedToDownload << componentFailure;
    QTest::addRow("archive endless") << Tampering::ComponentEndless << failedToDownload << componentFailure;
    QTest::addRow("install script size missing") << Tampering::SizeMissing << failedToDownload << componentFailure;
    // The signature is good, so this is not an invalid response. The title is that of a failed
    // download, with a text of its own.
    QTest::addRow("manifest expired") << Tampering::ManifestExpired << failedToDownload << expiredText;
    QTest::addRow("manifest without expiry") << Tampering::ManifestWithoutExpiry << failedToDownload << expiredText;
}

// The maker signs the repository; someone between the maker and the
// installer changes one thing. With the maker's key built in, nothing the
// change touches is offered or stored whole, and nothing runs as root.
void TestOnlineRoad::signedRepository()
{
    QFETCH(Tampering, tampering);
    QFETCH(QString, title);
    QFETCH(QString, text);

    const Components all = components({ { "binary", "4.0.4/tessaline.tbz2", signedArchive },
                                        { "install", "4.0.4/install.sh", "#!/bin/bash\necho install\n" },
                                        { "uninstall", "4.0.4/uninstall.sh", "#!/bin/bash\necho uninstall\n" },
                                        { "upgrade", "4.0.4/upgrade.sh", "#!/bin/bash\necho upgrade\n" } });
    const TestSigningKey maker = newTestSigningKey();
    // If no key could be made, the rows that expect a refusal could pass for the wrong reason, so
    // the test stops here.
    QVERIFY(!maker.publicKey.isEmpty());
    // Keeps the exact bytes that were signed. The cases below either serve them again with one
    // change or sign a changed record anew.
    const QByteArray manifest = road->repository.publishSigned(all, maker);
    const QString signaturePath = QStringLiteral("meta.json.sig");
    // Ed25519 signatures are deterministic: this is the text being served.
    const QByteArray signature = signatureToText(signBytes(manifest, maker.privateKeyPem));
    // QJsonArray and QJsonObject are values, so these are copies. A change to the digests takes
    // effect only when they are put back into the record and the record into a new manifest.
    QJsonArray records = QJsonDocument::fromJson(manifest).array();
    QJsonObject record = records.at(0).toObject();
    QJsonObject digests = record.value(QStringLiteral("sha256")).toObject();

    // Where a case signs again with the maker's key, the signature is right and the content of the
    // record is what gets refused. In the other cases the content may fit together, but the
    // signature or the served bytes do not.
    switch (tampering) {
    case Tampering::None:
    case Tampering::NoKeyBuiltIn:
        break;
    case Tampering::ManifestChanged:
        // Another installation script, with the digest to match.
        record.insert(QStringLiteral("install"), QStringLiteral("4.0.4/other.sh"));
        // The digest belongs to the other script, so the manifest agrees with what is served. Only
        // the signature can show that it was changed.
        digests.insert(QStringLiteral("install"), sha256Text("#!/bin/bash\nrm -rf /\n"));
        record.insert(QStringLiteral("sha256"), digests);
        road->repository.setFile(QStringLiteral("4.0.4/other.sh"), TestResponse::ok("#!/bin/bash\nrm -rf /\n"));
        // Replaces the manifest but not its signature file, which still belongs to the earlier
        // bytes.
        road->repository.setManifest(QJsonArray { record });
        break;
    case Tampering::SignatureMissing:
        road->repository.setFile(signaturePath, TestResponse::withStatus(404));
        break;
    case Tampering::SignatureFromAnotherKey:
        // The manifest is unchanged and its signature is correct in itself, but made with a key
        // the wizard was not given.
        road->repository.setSignedManifest(manifest, newTestSigningKey());
        break;
    case Tampering::SignatureTruncated:
        // 60 characters are whole groups of four, so they still decode as base64, but to 45 bytes
        // instead of the 64 of an Ed25519 signature.
        road->repository.setFile(signaturePath, TestResponse::ok(signature.left(60)));
        break;
    case Tampering::SignatureNotBase64:
        // The asterisk is not in the base64 alphabet and the length stays the same. The decoder
        // therefore has to reject the character and must not skip it.
        road->repository.setFile(signaturePath, TestResponse::ok(QByteArray(signature).replace(10, 1, "*")));
        break;
    // The digest in the manifest and the archive are exchanged together. The two archives are
    // equally long, and so are their digests, so nothing but the signature of the manifest is
    // wrong.
    case Tampering::DigestChanged:
        // The same bytes of manifest but for one digest: still unsigned.
        road->repository.setManifest(TestResponse::ok(QByteArray(manifest).replace(
            digests.value(QStringLiteral("binary")).toString().toLatin1(), sha256Text(attackerArchive).toLatin1())));
        road->repository.setFile(QStringLiteral("4.0.4/tessaline.tbz2"), TestResponse::ok(attackerArchive));
        break;
    // One bit in the middle of the archive. The size is right and the transfer ends normally,
    // which leaves the digest to find it.
    case Tampering::ArchiveByteChanged:
        road->repository.setFile(QStringLiteral("4.0.4/tessaline.tbz2"),
                                 TestResponse::ok(withByteFlipped(signedArchive, 150000)));
        break;
    // The length is kept and one letter changes case. It is the last component, so the three
    // before it have already been accepted when this one is refused.
    case Tampering::ScriptByteChanged:
        road->repository.setFile(QStringLiteral("4.0.4/upgrade.sh"), TestResponse::ok("#!/bin/bash\necho upgradE\n"));
        break;
    case Tampering::DigestMissing:
        // Signed by the maker, but without the script's digest.
        digests.remove(QStringLiteral("install"));
        record.insert(QStringLiteral("sha256"), digests);
        road->repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), maker);
        break;
    // 300001 bytes where the manifest says 300000.
    case Tampering::ComponentLonger:
        road->repository.setFile(QStringLiteral("4.0.4/tessaline.tbz2"), TestResponse::ok(signedArchive + "x"));
        break;
    // The response announces its own shorter length, so for the network this is a complete
    // download. Only the comparison with the manifest can tell that a byte is lacking.
    case Tampering::ComponentShorter:
        road->repository.setFile(QStringLiteral("4.0.4/tessaline.tbz2"), TestResponse::ok(signedArchive.chopped(1)));
        break;
    // The body repeats without end, so its digest could never be finished. The download has to be
    // stopped by the signed size.
    case Tampering::ComponentEndless:
        road->repository.setFile(QStringLiteral("4.0.4/tessaline.tbz2"), TestResponse::endlessBody(signedArchive));
        break;
    // The braces are needed because a variable is declared in the middle of the switch.
    case Tampering::SizeMissing: {
        QJsonObject sizes = record.value(QStringLiteral("size")).toObject();
        sizes.remove(QStringLiteral("install"));
        record.insert(QStringLiteral("size"), sizes);
        road->repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), maker);
        break;
    }
    case Tampering::ManifestExpired:
        // Once the maker's own, signed and served unchanged by a mirror.
        record.insert(QStringLiteral("expires"), QStringLiteral("2026-01-01T00:00:00Z"));
        road->repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), maker);
        break;
    case Tampering::ManifestWithoutExpiry:
        record.remove(QStringLiteral("expires"));
        road->repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), maker);
        break;
    }

    // In the row without a key the wizard is not told anything, so it keeps the setting it starts
    // with and does not check signatures.
    if (tampering != Tampering::NoKeyBuiltIn)
        road->wizard.setRepositoryPublicKeys({ maker.publicKey });
    // Goes through the pages until the installation is reached or the wizard asks to quit, and
    // reports where it ended. Everything set above has to be in place before this call.
    const RoadEnd end = walkWholeRoad(road->wizard);

    const auto requested
        = [this](const char *path) { return road->server.requestCount(TestRepository::path(QLatin1String(path))); };
    if (title.isEmpty()) {
        QCOMPARE(end.page, int(InstallingPage));
        QVERIFY(!end.quitRequested);
        QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), signedArchive);
        // The upgrade script is the last of the four components, so its bytes show that the whole
        // series was stored and not just the archive.
        QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::UpgradeScript)),
                 all.value(QStringLiteral("upgrade")).second);
        // An installer without a key never asks for the signature.
        QCOMPARE(requested("meta.json.sig"), tampering == Tampering::NoKeyBuiltIn ? 0 : 1);
        return;
    }
    QVERIFY(end.quitRequested);
    QCOMPARE(road->answerer.titles, QStringList { title });
    QCOMPARE(road->answerer.texts, QStringList { text });
    // Whichever change was made, the road must end before the installation page, and no command
    // with raised rights may have been recorded.
    QVERIFY(end.page != InstallingPage);
    QVERIFY(road->actions.privilegedCommands.isEmpty());
    // Never more of the archive on disk than the maker signed.
    if (const QString archive = road->wizard.componentFilePath(::Component::Archive); !archive.isEmpty())
        QVERIFY2(QFileInfo(archive).size() <= signedArchive.size(),
                 qPrintable(QString::number(QFileInfo(archive).size())));
    // Invalid and expired manifests are refused in the same place, before the version list is
    // filled. The sum below is zero only if both counts are.
    if (title == invalidResponse || text == expiredText) {
        // Nothing of the manifest was offered, and nothing was fetched.
        QCOMPARE(end.page, int(PreparingSelectionPage));
        QCOMPARE(road->wizard.offeredPackages().size(), 0);
        QCOMPARE(requested("4.0.4/tessaline.tbz2") + requested("4.0.4/other.sh"), 0);
    } else {
        // The manifest was accepted here and a version offered; it was a component that did not
        // match.
        QCOMPARE(end.page, int(DownloadingPage));
    }
    // What is lacking is known from the manifest alone, so the script is refused before it is
    // requested and not after it has arrived.
    if (tampering == Tampering::DigestMissing || tampering == Tampering::SizeMissing)
        QCOMPARE(requested("4.0.4/install.sh"), 0);
}

// Silence is placed before the headers or inside the body, for each kind of file. Agreements and
// their signatures fall back to the compiled-in text; for the manifest, its signatures and the
// components the road ends.
void TestOnlineRoad::silentServer_data()
{
    QTest::addColumn<QString>("path"); // below the repository
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<bool>("signedRepository");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QString>("failure"); // empty when the road goes on to the end

    // Must be the same bytes that silentServer() publishes. The slow row serves them under a
    // signed manifest, and the stored file is compared with them.
    const QByteArray archive = pattern(200000, 7);
    const QByteArray install = "#!/bin/bash\necho install\n";
    // The agreements fall back to the compiled-in texts, as for a server that is not there.
    QTest::addRow("EULA silent before the headers")
        << "4.0.4/eula.html" << TestResponse::silentBeforeHeaders() << false << int(InstallingPage) << "";
    // Five bytes of the body arrive and then nothing more. The part received must not be taken for
    // the agreement.
    QTest::addRow("NDA silent in the middle")
        << "4.0.4/nda.html" << TestResponse::silentAfter("<p>Served NDA</p>", 5) << false << int(InstallingPage) << "";
    QTest::addRow("manifest silent before the headers") << "meta.json" << TestResponse::silentBeforeHeaders() << false
                                                        << int(PreparingSelectionPage) << manifestFailure;
    // One of the two announced bytes arrives. A manifest cut off by silence fails as a download
    // and is not parsed.
    QTest::addRow("manifest silent in the middle")
        << "meta.json" << TestResponse::silentAfter("[]", 1) << false << int(PreparingSelectionPage) << manifestFailure;
    QTest::addRow("signature silent before the headers") << "meta.json.sig" << TestResponse::silentBeforeHeaders()
                                                         << true << int(PreparingSelectionPage) << manifestFailure;
    // The second signature file, read when the first is by another key.
    QTest::addRow("second signature silent in the middle")
        << "meta.json.sig2" << TestResponse::silentAfter("c2lnbmF0dXJl", 4) << true << int(PreparingSelectionPage)
        << manifestFailure;
    QTest::addRow("EULA's second signature silent before the headers")
        << "4.0.4/eula.html.sig2" << TestResponse::silentBeforeHeaders() << true << int(InstallingPage) << "";
    QTest::addRow("archive silent before the headers")
        << "a.tbz2" << TestResponse::silentBeforeHeaders() << false << int(DownloadingPage) << componentFailure;
    // Half of the archive has arrived when the server falls silent, so the time-out has to watch
    // the running transfer and not only its start.
    QTest::addRow("archive silent in the middle")
        << "a.tbz2" << TestResponse::silentAfter(archive, 100000) << true << int(DownloadingPage) << componentFailure;
    QTest::addRow("install script silent in the middle")
        << "install.sh" << TestResponse::silentAfter(install, 4) << false << int(DownloadingPage) << componentFailure;
    // Eight pieces 150 ms apart: four times the time-out in all, never silent for as long.
    TestResponse slow = TestResponse::ok(archive);
    slow.slowChunkSize = 25000;
    slow.slowIntervalMs = 150;
    QTest::addRow("archive slow but moving") << "a.tbz2" << slow << true << int(InstallingPage) << "";
}

// A server that accepts the connection and then says nothing holds no page
// for ever: after the time-out the transfer has failed like a dropped
// connection. The time-out is shortened here from its minute.
void TestOnlineRoad::silentServer()
{
    QFETCH(QString, path);
    QFETCH(TestResponse, response);
    QFETCH(bool, signedRepository);
    QFETCH(int, endPage);
    QFETCH(QString, failure);

    const Components all = components(
        { { "binary", "a.tbz2", pattern(200000, 7) }, { "install", "install.sh", "#!/bin/bash\necho install\n" } });
    // Publishing comes first, because the response of the row replaces one of the published files.
    publish(all, signedRepository);
    // The second signature is fetched only when the first was made by an unknown key. Taking five
    // characters off the path removes the ending: meta.json.sig2 becomes meta.json.
    if (path.endsWith(QLatin1String(".sig2")))
        signFirstWithAnotherKey(path.chopped(5));
    road->repository.setFile(path, response);
    // In milliseconds, twice the 150 ms between the pieces of the slow row.
    road->wizard.setTransferTimeout(300);

    const RoadEnd end = walkWholeRoad(road->wizard);
    QCOMPARE(end.page, endPage);
    QCOMPARE(end.quitRequested, !failure.isEmpty());
    QCOMPARE(road->answerer.texts, failure.isEmpty() ? QStringList() : QStringList { failure });
    // One request shows both that the row reached the file it is about and that a transfer which
    // timed out is not simply tried again.
    QCOMPARE(road->server.requestCount(TestRepository::path(path)), 1);
    if (path == QLatin1String("4.0.4/eula.html"))
        QVERIFY(child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(QLatin1String("Built-in EULA")));
    // Covers the slow archive too: it took longer than the time-out in all, and must still have
    // arrived complete.
    if (failure.isEmpty())
        QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), pattern(200000, 7));
}

// Each row names the page that sends the request, the page its reply leads to, and two bodies that
// can be told apart on that second page.
void TestOnlineRoad::lateReplyOfAnEarlierVisit_data()
{
    QTest::addColumn<QString>("path"); // below the repository, held on the first visit
    QTest::addColumn<int>("page"); // entering it requests the path
    QTest::addColumn<int>("nextPage"); // where the reply takes the wizard
    QTest::addColumn<QByteArray>("earlierBody");
    QTest::addColumn<QByteArray>("laterBody");
    QTest::addColumn<QString>("shown"); // on the page after it

    QTest::addRow("EULA") << "4.0.4/eula.html" << int(PreparingPage) << int(EulaPage)
                          << QByteArray("<p>Earlier EULA</p>") << QByteArray("<p>Later EULA</p>") << "Later EULA";
    // Builds a manifest with a single record. The two versions of it differ only in the name, so
    // the name tells which reply was used.
    const auto manifest = [](const char *name) {
        const QJsonObject files { { QStringLiteral("binary"), QStringLiteral("a.tbz2") },
                                  { QStringLiteral("install"), QStringLiteral("install.sh") } };
        return QJsonDocument(QJsonArray { testRecord(QLatin1String(name), files) }).toJson();
    };
    QTest::addRow("manifest") << "meta.json" << int(PreparingSelectionPage) << int(SelectVersionPage)
                              << manifest("earlier") << manifest("later") << "later";
}

// Going back and entering the page again starts a new series on a new
// manager; the earlier manager goes only once the event loop has come round to
// its deletion. A reply of the earlier series that ends before then belongs to
// a request given up: the wizard goes on with the later visit's reply alone.
void TestOnlineRoad::lateReplyOfAnEarlierVisit()
{
    QFETCH(QString, path);
    QFETCH(int, page);
    QFETCH(int, nextPage);
    QFETCH(QByteArray, earlierBody);
    QFETCH(QByteArray, laterBody);
    QFETCH(QString, shown);

    road->repository.setEula(TestResponse::ok("<p>Served EULA</p>"));
    road->repository.setNda(TestResponse::ok("<p>Served NDA</p>"));
    // Set after the two agreements, so that in the EULA row it replaces one of them. Three bytes
    // arrive, then the reply stays open until the server is told to resume.
    road->repository.setFile(path, TestResponse::silentAfter(earlierBody, 3));
    QVERIFY(chooseOnlineInstallation(road->wizard));
    // The page that fetches the manifest lies behind the agreements, which therefore have to be
    // passed first.
    if (page == PreparingSelectionPage) {
        QVERIFY(leaveProxyPage(road->wizard));
        child<QCheckBox>(road->wizard, "eulaAgreeCheckBox")->setChecked(true);
    }
    road->wizard.next();
    QCOMPARE(road->wizard.currentId(), page);
    const QString serverPath = TestRepository::path(path);
    // The earlier request has to be on the server before the page is left. Otherwise there would
    // be no reply under way that could arrive late.
    QTRY_COMPARE_WITH_TIMEOUT(road->server.requestCount(serverPath), 1, longWaitMs);

    bool earlierReplyEnded = false;
    // Context object of the connections below. It is declared after the flag and so destroyed
    // before it; the connections end with it and cannot write to a variable that is gone.
    QObject watch;
    // Collected before the page is left, so the list holds the manager of the first visit and not
    // the one the second visit creates.
    for (QNetworkAccessManager *earlier : road->wizard.findChildren<QNetworkAccessManager *>()) {
        connect(earlier, &QNetworkAccessManager::finished, &watch, [&](QNetworkReply *reply) {
            // The flag stays set once the reply for this path has ended, whatever other replies
            // end afterwards.
            earlierReplyEnded = earlierReplyEnded || reply->url().path() == serverPath;
        });
    }
    // Changes only what later requests get. The reply that is already open keeps the earlier body.
    road->repository.setFile(path, TestResponse::ok(laterBody));
    road->wizard.back();
    road->wizard.next();
    QCOMPARE(road->wizard.currentId(), page);
    // Releases the earlier reply while the second visit's request is under way, so that both end
    // within a short time of each other.
    road->server.resume();

    // Unlike QTest's waits, processEvents() alone leaves the deletions asked
    // for here waiting, as a busy event queue would: the earlier reply ends
    // while its manager and series are still there.
    const QDeadlineTimer deadline(longWaitMs);
    // Waits for two things: the earlier reply has ended, and the wizard has either moved on or
    // asked to quit. Stopping after only one of them could miss a wrong reaction to the other.
    const auto settled
        = [&] { return earlierReplyEnded && (road->wizard.currentId() != page || road->quitRequested.count() > 0); };
    while (!settled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Sleeps without handling events. QTest::qWait() would carry out the pending deletions and
        // so remove the very situation this test needs.
        QTest::qSleep(5);
    }
    // Without this the test could pass although the earlier reply never ended and nothing was
    // tried.
    QVERIFY(earlierReplyEnded);
    QCOMPARE(road->answerer.texts, QStringList());
    QCOMPARE(road->quitRequested.count(), 0);
    QCOMPARE(road->wizard.currentId(), nextPage);
    // One request for each visit. The second visit must ask again and not make do with the first
    // reply.
    QCOMPARE(road->server.requestCount(serverPath), 2);
    if (nextPage == EulaPage) {
        // The whole text is compared and not just searched, so nothing of the earlier agreement
        // may be mixed in.
        QCOMPARE(child<QTextEdit>(road->wizard, "eulaView")->toPlainText(), shown);
    } else {
        // Exactly one version is offered: the earlier manifest was neither used nor added to the
        // later one.
        QCOMPARE(road->wizard.offeredPackages().size(), 1);
        QCOMPARE(recordText(road->wizard.offeredPackages().constFirst(), QStringLiteral("name")), shown);
    }
}

void TestOnlineRoad::minimumTransferRate_data()
{
    // A piece of 50 bytes every 100 ms gives about 500 bytes in a window of one second, below the
    // 2000 asked for. Pieces of 1500 bytes give about 15000.
    QTest::addColumn<int>("pieceSize"); // of the archive, sent every 100 ms
    QTest::addColumn<bool>("installs");

    // The wizard asks for 2000 bytes a second over windows of one second.
    QTest::addRow("trickle below the rate") << 50 << false;
    QTest::addRow("slow, above the rate") << 1500 << true;
}

// A server that trickles its component holds no page for ever, though it is
// never silent for a whole window; a slow server that moves enough is never cut.
void TestOnlineRoad::minimumTransferRate()
{
    QFETCH(int, pieceSize);
    QFETCH(bool, installs);

    // Thirty pieces 100 ms apart take about three seconds, so the transfer spans more than one
    // window. At 50 bytes a piece the archive has 1500 bytes, less than a single window has to
    // bring.
    const QByteArray archive = pattern(30 * pieceSize, 8);
    road->repository.publish(components({ { "binary", "a.tbz2", archive }, { "install", "", "" } }));
    TestResponse slow = TestResponse::ok(archive);
    slow.slowChunkSize = pieceSize;
    slow.slowIntervalMs = 100;
    road->repository.setFile(QStringLiteral("a.tbz2"), slow);
    // The time-out is also the length of the window over which the rate is measured. A piece comes
    // every 100 ms, so silence alone never ends the transfer.
    road->wizard.setTransferTimeout(1000);
    road->wizard.setMinimumTransferRate(2000);

    QElapsedTimer elapsed;
    elapsed.start();
    const RoadEnd end = walkWholeRoad(road->wizard);
    if (installs) {
        QCOMPARE(end.page, int(InstallingPage));
        QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), archive);
        // If the archive came faster than this, the server did not space the pieces out and the
        // rate was not put to the test.
        QVERIFY2(elapsed.elapsed() > 2000, "the slow archive came too fast to test anything");
    } else {
        QCOMPARE(end.page, int(DownloadingPage));
        QCOMPARE(road->answerer.texts, QStringList { componentFailure });
    }
}

// The outcome is the one each refusal has when its body is short. What differs from
// silentServer_data() is the signature of the manifest: a refusal by status counts as an invalid
// response, silence as a failed download.
void TestOnlineRoad::refusalThatNeverEnds_data()
{
    QTest::addColumn<QString>("path"); // below the repository
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedRepository");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QString>("title"); // of the failure message; empty when the road goes on to the end
    QTest::addColumn<QString>("text");

    QTest::addRow("EULA 404") << "4.0.4/eula.html" << 404 << false << int(PreparingPage) << failedToDownload
                              << agreementFailure;
    // A missing agreement signature leaves the compiled-in text, as it always did.
    QTest::addRow("EULA signature 404") << "4.0.4/eula.html.sig" << 404 << true << int(InstallingPage) << ""
                                        << "";
    QTest::addRow("manifest 404") << "meta.json" << 404 << false << int(PreparingSelectionPage) << failedToDownload
                                  << manifestFailure;
    QTest::addRow("manifest 500") << "meta.json" << 500 << false << int(PreparingSelectionPage) << failedToDownload
                                  << manifestFailure;
    QTest::addRow("manifest signature 404")
        << "meta.json.sig" << 404 << true << int(PreparingSelectionPage) << invalidResponse << invalidResponseText;
    // The second signature file, read when the first is by another key.
    QTest::addRow("manifest second signature 404")
        << "meta.json.sig2" << 404 << true << int(PreparingSelectionPage) << invalidResponse << invalidResponseText;
    QTest::addRow("NDA second signature 500") << "4.0.4/nda.html.sig2" << 500 << true << int(InstallingPage) << ""
                                              << "";
    QTest::addRow("archive 404") << "a.tbz2" << 404 << false << int(DownloadingPage) << failedToDownload
                                 << componentFailure;
    // With a signed manifest the size of the archive is known. The body of the refusal must still
    // not be counted as a part of it.
    QTest::addRow("archive 404, signed") << "a.tbz2" << 404 << true << int(DownloadingPage) << failedToDownload
                                         << componentFailure;
    QTest::addRow("install script 503") << "install.sh" << 503 << false << int(DownloadingPage) << failedToDownload
                                        << componentFailure;
}

// A refusal whose body never ends, sent fast enough for the least rate, holds
// no page: its body is thrown away, moves nothing on, and is cut off, and the
// user sees what that refusal always showed.
void TestOnlineRoad::refusalThatNeverEnds()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, signedRepository);
    QFETCH(int, endPage);
    QFETCH(QString, title);
    QFETCH(QString, text);

    const Components all = components(
        { { "binary", "a.tbz2", pattern(20000, 9) }, { "install", "install.sh", "#!/bin/bash\necho install\n" } });
    publish(all, signedRepository);
    // Makes the first signature useless, so that the wizard goes on to the file this row is about.
    if (path.endsWith(QLatin1String(".sig2")))
        signFirstWithAnotherKey(path.chopped(5));
    // Five thousand bytes a second, for ever.
    TestResponse refusal = TestResponse::withStatus(status, pattern(100, 4));
    // 100 bytes every 20 ms are well above the 2000 bytes a second asked for below, and there is
    // no silence either. Neither limit would end this transfer, so the wizard has to cut it off
    // because of its status.
    refusal.endless = true;
    refusal.slowChunkSize = 100;
    refusal.slowIntervalMs = 20;
    road->repository.setFile(path, refusal);
    road->wizard.setTransferTimeout(1000);
    road->wizard.setMinimumTransferRate(2000);

    const RoadEnd end = walkWholeRoad(road->wizard, 15000);
    QCOMPARE(end.page, endPage);
    QCOMPARE(end.quitRequested, !title.isEmpty());
    QCOMPARE(road->answerer.titles, title.isEmpty() ? QStringList() : QStringList { title });
    QCOMPARE(road->answerer.texts, text.isEmpty() ? QStringList() : QStringList { text });
    // The refused file is asked for once; cutting the body off does not lead to another attempt.
    QCOMPARE(road->server.requestCount(TestRepository::path(path)), 1);
}

// The words in the first column are compared in signedAgreements(). One that matches no branch
// there, as "none" does, leaves the repository as signed, so a misspelt word would quietly test
// nothing.
void TestOnlineRoad::signedAgreements_data()
{
    QTest::addColumn<QString>("change"); // what happens to the EULA after signing
    QTest::addColumn<QString>("shown"); // in the EULA view

    QTest::addRow("as signed") << "none"
                               << "Served EULA";
    QTest::addRow("unsigned") << "signature missing"
                              << "Built-in EULA";
    QTest::addRow("changed after signing") << "changed"
                                           << "Built-in EULA";
    QTest::addRow("signed with another key") << "other key"
                                             << "Built-in EULA";
    QTest::addRow("signature not base64") << "malformed"
                                          << "Built-in EULA";
    QTest::addRow("signature server dropped") << "dropped"
                                              << "Built-in EULA";
}

// With a key built in, an agreement is shown only as the maker signed it; any
// other counts as a failed download, and the compiled-in text stays. The road
// goes on as for an unreachable server.
void TestOnlineRoad::signedAgreements()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);

    const TestSigningKey maker = newTestSigningKey();
    road->repository.publishSigned(components({ { "binary", "a.tbz2", "archive" }, { "install", "", "" } }), maker);
    const QString signature = QStringLiteral("4.0.4/eula.html.sig");
    if (change == QLatin1String("signature missing")) {
        road->repository.setFile(signature, TestResponse::withStatus(404));
    } else if (change == QLatin1String("changed")) {
        // Only the text is replaced. Its signature file still belongs to the text published
        // before.
        road->repository.setEula(TestResponse::ok("<p>Served EULA, and all your data are ours</p>"));
    } else if (change == QLatin1String("other key")) {
        // File and signature fit each other here; the key is the only thing that is wrong.
        road->repository.setSignedFile(QStringLiteral("4.0.4/eula.html"), "<p>Served EULA by another</p>",
                                       newTestSigningKey());
    } else if (change == QLatin1String("malformed")) {
        road->repository.setFile(signature, TestResponse::ok("not a signature"));
    } else if (change == QLatin1String("dropped")) {
        TestResponse dropped;
        dropped.dropConnection = true;
        road->repository.setFile(signature, dropped);
    }
    road->wizard.setRepositoryPublicKeys({ maker.publicKey });

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    const QString text = child<QTextEdit>(road->wizard, "eulaView")->toPlainText();
    // The whole text is printed on failure, which tells whether a served agreement slipped through
    // or the view was empty.
    QVERIFY2(text.contains(shown), qPrintable(text));
    // The toolkit asks a dropped connection again once.
    QVERIFY(road->server.requestCount(TestRepository::path(signature)) >= 1);
    // Shows that the fallback does no harm to the rest: the signed manifest is still fetched and
    // accepted, and the version page is reached.
    QVERIFY(agreeToEula(road->wizard));
    QCOMPARE(road->quitRequested.count(), 0);
}

// The first two columns say which published agreement is served at each place, the last two what
// the user should then see. An agreement is accepted only where both name the same path.
void TestOnlineRoad::swappedAgreements_data()
{
    QTest::addColumn<QString>("atEula"); // what a mirror serves as 4.0.4/eula.html, with its signature
    QTest::addColumn<QString>("atNda");
    QTest::addColumn<QString>("eulaShown");
    QTest::addColumn<QString>("ndaShown");

    QTest::addRow("each in its place") << "4.0.4/eula.html"
                                       << "4.0.4/nda.html"
                                       << "Served EULA"
                                       << "Served NDA";
    QTest::addRow("the NDA as the EULA") << "4.0.4/nda.html"
                                         << "4.0.4/nda.html"
                                         << "Built-in EULA"
                                         << "Served NDA";
    QTest::addRow("the EULA as the NDA") << "4.0.4/eula.html"
                                         << "4.0.4/eula.html"
                                         << "Served EULA"
                                         << "Built-in NDA";
    QTest::addRow("both swapped") << "4.0.4/nda.html"
                                  << "4.0.4/eula.html"
                                  << "Built-in EULA"
                                  << "Built-in NDA";
    // Made by the maker and a genuine EULA, but for another version. The version is part of the
    // signed path, so it is refused too.
    QTest::addRow("another version's EULA") << "4.1.0/eula.html"
                                            << "4.0.4/nda.html"
                                            << "Built-in EULA"
                                            << "Served NDA";
}

// Each agreement's signature names it: a mirror that serves one signed
// agreement, with its signature, in another's place is refused as any wrong
// signature is, and the compiled-in text stays.
void TestOnlineRoad::swappedAgreements()
{
    QFETCH(QString, atEula);
    QFETCH(QString, atNda);
    QFETCH(QString, eulaShown);
    QFETCH(QString, ndaShown);

    const TestSigningKey maker = newTestSigningKey();
    road->repository.publishSigned(components({ { "binary", "a.tbz2", "archive" }, { "install", "", "" } }), maker);
    // What the maker signed, by where it was published.
    const QHash<QString, QByteArray> published { { QStringLiteral("4.0.4/eula.html"), "<p>Served EULA</p>" },
                                                 { QStringLiteral("4.0.4/nda.html"), "<p>Served NDA</p>" },
                                                 { QStringLiteral("4.1.0/eula.html"), "<p>Served EULA 4.1</p>" } };
    // Puts an agreement at one path with the signature made for the path it was published under.
    // The signature is therefore the maker's and fits the text, and only the place can be wrong.
    const auto serve = [&](const QString &path, const QString &original) {
        const QByteArray bytes = published.value(original);
        road->repository.setFile(path, TestResponse::ok(bytes));
        road->repository.setFile(path + QStringLiteral(".sig"),
                                 TestResponse::ok(signatureToText(
                                     signBytes(TestRepository::signedBytes(original, bytes), maker.privateKeyPem))));
    };
    // Both calls come after publishSigned(), whose files they replace. When both name the same
    // agreement, it is simply served twice.
    serve(QStringLiteral("4.0.4/eula.html"), atEula);
    serve(QStringLiteral("4.0.4/nda.html"), atNda);
    road->wizard.setRepositoryPublicKeys({ maker.publicKey });

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(leaveProxyPage(road->wizard));
    const QString eula = child<QTextEdit>(road->wizard, "eulaView")->toPlainText();
    QVERIFY2(eula.contains(eulaShown), qPrintable(eula));
    // No road leads to the NDA page: it is entered directly to see its text.
    road->wizard.setStartId(NdaPage);
    // A new start page takes effect only on restart. The texts were loaded on the way here, so the
    // NDA view can be read without another download.
    road->wizard.restart();
    const QString nda = child<QTextEdit>(road->wizard, "ndaView")->toPlainText();
    QVERIFY2(nda.contains(ndaShown), qPrintable(nda));
    // Refused agreements bring neither a message nor the end of the road.
    QCOMPARE(road->quitRequested.count(), 0);
}

namespace {

// Who made the signature in a signature file.
enum class SignedBy {
    Nobody, // no such file on the server
    OldKey,
    NewKey,
    UnknownKey, // someone's who is not the maker
    OldAndNewLines, // both the maker's signatures, one line each
};

// The keys built into the installer.
enum class BuiltIn { OldKey, NewKey, BothKeys, OtherKey };

} // namespace

Q_DECLARE_METATYPE(SignedBy)
Q_DECLARE_METATYPE(BuiltIn)

void TestOnlineRoad::keyChange_data()
{
    // In these rows the second file is fetched exactly when the first is not a single signature by
    // a built-in key. The manifest is accepted when either file is one.
    QTest::addColumn<SignedBy>("first"); // FILE.sig of the manifest and the agreements
    QTest::addColumn<SignedBy>("second"); // FILE.sig2
    QTest::addColumn<BuiltIn>("builtIn");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("secondFetched");

    // The maker signs with the old key, then with both, then with the new one.
    QTest::addRow("old key, installer knows both")
        << SignedBy::OldKey << SignedBy::Nobody << BuiltIn::BothKeys << true << false;
    QTest::addRow("new key, installer knows both")
        << SignedBy::NewKey << SignedBy::Nobody << BuiltIn::BothKeys << true << false;
    QTest::addRow("both keys, installer knows both")
        << SignedBy::OldKey << SignedBy::NewKey << BuiltIn::BothKeys << true << false;
    // As an installer from before the change reads it: the first file alone.
    QTest::addRow("both keys, installer knows the old one")
        << SignedBy::OldKey << SignedBy::NewKey << BuiltIn::OldKey << true << false;
    // The first file is by a key this installer does not know. That is no failure yet; the second
    // file is fetched and settles it.
    QTest::addRow("both keys, installer knows the new one")
        << SignedBy::OldKey << SignedBy::NewKey << BuiltIn::NewKey << true << true;
    // Both files are fetched and neither fits, so the refusal comes only after the second.
    QTest::addRow("both keys, installer knows neither")
        << SignedBy::OldKey << SignedBy::NewKey << BuiltIn::OtherKey << false << true;
    // Once the old key is dropped, installers that know only it are done.
    QTest::addRow("new key, installer knows the old one")
        << SignedBy::NewKey << SignedBy::Nobody << BuiltIn::OldKey << false << true;

    // Whoever serves the repository, without the maker's private keys.
    QTest::addRow("second file by an unknown key")
        << SignedBy::OldKey << SignedBy::UnknownKey << BuiltIn::NewKey << false << true;
    QTest::addRow("both files by an unknown key")
        << SignedBy::UnknownKey << SignedBy::UnknownKey << BuiltIn::BothKeys << false << true;
    // Older installers require one line: a first file of two is no signature.
    QTest::addRow("first file of two lines, installer knows both")
        << SignedBy::OldAndNewLines << SignedBy::Nobody << BuiltIn::BothKeys << false << true;
    QTest::addRow("first file of two lines, installer knows the new one")
        << SignedBy::OldAndNewLines << SignedBy::Nobody << BuiltIn::NewKey << false << true;
}

// The maker moves from an old signing key to a new one, signing with both in
// between. An installer takes the manifest and the agreements when one of
// its keys made the first signature file, or else the second; it fetches the
// second only then. Refused, the manifest ends in the message it always
// did, and an agreement falls back to the compiled-in text.
void TestOnlineRoad::keyChange()
{
    QFETCH(SignedBy, first);
    QFETCH(SignedBy, second);
    QFETCH(BuiltIn, builtIn);
    QFETCH(bool, accepted);
    QFETCH(bool, secondFetched);

    // Three separate keys, so that a signature by one of them can never pass for that of another.
    const TestSigningKey oldKey = newTestSigningKey();
    const TestSigningKey newKey = newTestSigningKey();
    const TestSigningKey unknownKey = newTestSigningKey();
    // The signatures this makes with the old key are replaced in the loop below; what is needed
    // from it are the files and the list of signed bytes.
    road->repository.publishSigned(
        components({ { "binary", "a.tbz2", "archive" }, { "install", "install.sh", "#!/bin/bash\necho install\n" } }),
        oldKey);
    // Gives the content of a signature file for the given signer and bytes. The return type is
    // written out because Nobody leaves the switch and returns an empty array.
    const auto signature = [&](SignedBy by, const QByteArray &bytes) -> QByteArray {
        const auto madeWith
            = [&](const TestSigningKey &key) { return signatureToText(signBytes(bytes, key.privateKeyPem)); };
        switch (by) {
        case SignedBy::Nobody:
            break;
        case SignedBy::OldKey:
            return madeWith(oldKey);
        case SignedBy::NewKey:
            return madeWith(newKey);
        case SignedBy::UnknownKey:
            return madeWith(unknownKey);
        case SignedBy::OldAndNewLines:
            return madeWith(oldKey) + madeWith(newKey);
        }
        return QByteArray();
    };
    // The manifest, the EULA and the NDA. Should a further file be signed one day, this stops the
    // test, so that the expected requests below are thought over.
    QCOMPARE(road->repository.signedFiles.size(), 3);
    // The key is the path of the file and the value the exact bytes its signature covers, so the
    // same loop serves the manifest and the agreements.
    for (auto it = road->repository.signedFiles.cbegin(); it != road->repository.signedFiles.cend(); ++it) {
        road->repository.setFile(it.key() + QStringLiteral(".sig"),
                                 first == SignedBy::Nobody ? TestResponse::withStatus(404)
                                                           : TestResponse::ok(signature(first, it.value())));
        if (second != SignedBy::Nobody)
            road->repository.setFile(it.key() + QStringLiteral(".sig2"),
                                     TestResponse::ok(signature(second, it.value())));
    }
    // Starts with a key that signed nothing here, which is what OtherKey means. The other three
    // values replace it.
    QStringList keys { newTestSigningKey().publicKey };
    if (builtIn == BuiltIn::OldKey)
        keys = QStringList { oldKey.publicKey };
    else if (builtIn == BuiltIn::NewKey)
        keys = QStringList { newKey.publicKey };
    else if (builtIn == BuiltIn::BothKeys)
        keys = QStringList { oldKey.publicKey, newKey.publicKey };
    road->wizard.setRepositoryPublicKeys(keys);

    const RoadEnd end = walkWholeRoad(road->wizard);
    const auto requested
        = [this](const char *path) { return road->server.requestCount(TestRepository::path(QLatin1String(path))); };
    // The NDA is read the same way, though this road never shows it.
    const QString eula = child<QTextEdit>(road->wizard, "eulaView")->toPlainText();
    // The agreement follows the same verdict as the manifest, but without a message: refused, it
    // shows the compiled-in text.
    QVERIFY2(eula.contains(accepted ? QLatin1String("Served EULA") : QLatin1String("Built-in EULA")), qPrintable(eula));
    QCOMPARE(requested("meta.json.sig"), 1);
    // The flag becomes 0 or 1, the number of requests expected. The three files are checked one by
    // one, since each decides for itself whether its second signature is needed.
    QCOMPARE(requested("meta.json.sig2"), int(secondFetched));
    QCOMPARE(requested("4.0.4/eula.html.sig2"), int(secondFetched));
    QCOMPARE(requested("4.0.4/nda.html.sig2"), int(secondFetched));
    if (accepted) {
        QCOMPARE(end.page, int(InstallingPage));
        QVERIFY(!end.quitRequested);
        QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), QByteArray("archive"));
        return;
    }
    QVERIFY(end.quitRequested);
    // Agreements that were refused have let the road go on, so it is the manifest that ends it
    // here, before any version is offered.
    QCOMPARE(end.page, int(PreparingSelectionPage));
    QCOMPARE(road->answerer.titles, QStringList { invalidResponse });
    QCOMPARE(road->answerer.texts, QStringList { invalidResponseText });
    QCOMPARE(road->wizard.offeredPackages().size(), 0);
    QCOMPARE(requested("a.tbz2"), 0);
}

// The demo's repository as the build lays it out and signs it, read by an
// installer that trusts the demo key: it gets as far as the installation.
void TestOnlineRoad::sampleRepositoryIsSigned()
{
    // The folder is given by the build as a string literal, and so is the file with the demo key
    // further down.
    const QDir folder(QStringLiteral(SAMPLE_REPOSITORY));
    // Subfolders are included and each file is served under its path relative to the folder. The
    // signature files come along this way, and nothing is signed by the test itself.
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        road->repository.setFile(folder.relativeFilePath(path), TestResponse::file(path));
    }
    // Nothing has been requested so far, so the count at the end comes from the walk alone.
    QVERIFY(road->server.requests().isEmpty());
    // The key file may end in a line break, which trimmed() removes before the key is handed over.
    road->wizard.setRepositoryPublicKeys(
        { QString::fromLatin1(readFile(QStringLiteral(DEMO_PUBLIC_KEY_FILE)).trimmed()) });

    const RoadEnd end = walkWholeRoad(road->wizard);
    QCOMPARE(end.page, int(InstallingPage));
    QCOMPARE(road->wizard.chosenPackage().value(QStringLiteral("name")).toString(),
             QStringLiteral("Tessaline SE 4.0.4 (stable)"));
    const QString archive = road->wizard.chosenPackage().value(QStringLiteral("binary")).toString();
    // The same path serves twice: below the repository for the download, and below the folder on
    // disk for the comparison that follows.
    QVERIFY2(archive.startsWith(QLatin1String("builds/")), qPrintable(archive));
    QCOMPARE(fileBytes(road->wizard.componentFilePath(::Component::Archive)), readFile(folder.filePath(archive)));
    // The signature was asked for, so reaching the installation was not due to a wizard that does
    // not check.
    QCOMPARE(road->server.requestCount(TestRepository::path(QStringLiteral("meta.json.sig"))), 1);
}

// Supplies the main function that runs the slots. The class with Q_OBJECT is defined in a source
// file, so the output of moc has to be included after it, at the very end.
INSTALLER_TEST_MAIN(TestOnlineRoad)
#include "tst_onlineroad.moc"
