/*
 * Drives the installer's wizard as a user would and checks what its pages show, which page follows
 * which, and how the version picture is painted. Each test makes its own InstallerWizard from a
 * hand-made StartupState, walks it with the WizardWalk helpers and looks up controls by their
 * object names. The order of calls matters in many places: recorders and message box answerers
 * have to exist before the step they watch. Only the welcome page is built with the wizard. The
 * others follow once the window has been painted, or earlier when page() asks for one.
 */
#include "common/buildidentifier.h"
#include "support/onlineroad.h"
#include "support/proxyfields.h"
#include "support/testmain.h"
#include "support/widgets/childwidget.h"
#include "support/widgets/messageboxanswerer.h"
#include "support/wizardwalk.h"
#include "wizard/installerpage.h"
#include "wizard/installerwizard.h"
#include "wizard/pageflow.h"
#include "wizard/pageid.h"
#include "wizard/versionpicture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>

#include <memory>

using namespace WizardWalk;

namespace {

// Makes the start-up state by hand, so no bundle and no file is needed. The name and version given
// here come back later as the entry "Offline build" and the description "Offline build 4.0.4". An
// existing installation makes the wizard ask a question while it is being constructed, so it is
// off unless a test is ready to answer.
StartupState startup(bool offlinePayload, bool existingInstallation = false)
{
    StartupState state;
    state.offlineManifestPath = QStringLiteral("/bundle/Contents/Resources/offline.json");
    state.offlinePayloadAvailable = offlinePayload;
    if (offlinePayload) {
        state.offlineManifest = PackageRecord { { QStringLiteral("name"), QStringLiteral("Offline build") },
                                                { QStringLiteral("version"), QStringLiteral("4.0.4") } };
    }
    state.builtInEulaText = QStringLiteral("<p>Built-in EULA text</p>");
    state.builtInNdaText = QStringLiteral("<p>Built-in NDA text</p>");
    state.installerRecordFound = existingInstallation;
    return state;
}

// Records every page the wizard shows, in order.
struct PageRecorder
{
    // Create the recorder before the wizard is first shown, or the welcome page is missing from
    // the list. The connection ends with the wizard and not with the recorder, and it holds the
    // recorder's address: the recorder must not be copied or go away while pages still change.
    explicit PageRecorder(QWizard &wizard)
    {
        QObject::connect(&wizard, &QWizard::currentIdChanged, &wizard, [this](int id) { visited.append(id); });
    }
    QList<int> visited;
};

} // namespace

class TestWizard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void frame();
    void pages_data();
    void pages();
    void versionLines();
    void versionLinesSharp_data();
    void versionLinesSharp();
    void backgroundInPlace();
    void pageOrder_data();
    void pageOrder();
    void offlineRoute();
    void onlineRoute();
    void controlsHaveNames_data();
    void controlsHaveNames();
    void eulaRefusal();
    void sourcePage_data();
    void sourcePage();
    void sourceChosenAgain_data();
    void sourceChosenAgain();
    void proxyPage();
    void eraseQuestion_data();
    void eraseQuestion();
    void pagesBuiltAfterFirstPaint();
    void closedBeforeThePagesAreBuilt();
    void pagesBeforeTheirWork();
};

// Qt Test calls this after each test function, and for a table after each row. A window left open
// is therefore reported against the test that left it, with its class name, and cannot disturb a
// later one.
void TestWizard::cleanup()
{
    const QWidgetList leftOver = QApplication::topLevelWidgets();
    for (QWidget *widget : leftOver)
        QVERIFY2(!widget->isVisible(), widget->metaObject()->className());
}

void TestWizard::frame()
{
    InstallerWizard wizard(startup(true));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    QCOMPARE(wizard.windowTitle(), QStringLiteral("Tessaline Standard Edition Installer"));
    // The size, the minimum and the maximum are all the same, so the user cannot resize the
    // window. The picture's place is worked out from this height in backgroundInPlace().
    QCOMPARE(wizard.size(), QSize(750, 550));
    QCOMPARE(wizard.minimumSize(), QSize(750, 550));
    QCOMPARE(wizard.maximumSize(), QSize(750, 550));
    QCOMPARE(wizard.wizardStyle(), QWizard::MacStyle);
    QCOMPARE(wizard.options(),
             QWizard::NoDefaultButton | QWizard::NoCancelButton | QWizard::NoBackButtonOnStartPage
                 | QWizard::NoBackButtonOnLastPage);
    QCOMPARE(wizard.startId(), int(WelcomePage));
    // The pages after the first are built once the window is painted.
    QTRY_COMPARE_WITH_TIMEOUT(wizard.pageIds(), (QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), longWaitMs);
    // All four roles carry a picture of the same size. QPixmap::size() counts pixels, not points,
    // so these numbers are those of a screen with a device pixel ratio of 1.
    for (QWizard::WizardPixmap which :
         { QWizard::WatermarkPixmap, QWizard::LogoPixmap, QWizard::BannerPixmap, QWizard::BackgroundPixmap })
        QCOMPARE(wizard.pixmap(which).size(), QSize(170, 189));
    QCOMPARE(wizard.productDisplayName(), QStringLiteral("Tessaline SE 042417-1"));

    // The Mac style's button texts; the start page has no Go Back and no Cancel.
    QCOMPARE(forwardButton(wizard)->text(), QStringLiteral("Continue"));
    // button() returns the button even when the options keep it off the window, so the check has
    // to be on its visibility.
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isVisible());
}

// The states are those of pages that were built but never entered. "complete" decides whether
// Continue is enabled. "commit" marks pages that cannot be returned to once the user has moved on
// from them.
void TestWizard::pages_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("commit");

    QTest::addRow("welcome") << int(WelcomePage) << QStringLiteral("Tessaline SE 042417-1") << true << false;
    // Not complete, because the user moves on with one of the two source buttons and not with
    // Continue.
    QTest::addRow("source") << int(SourcePage) << QStringLiteral("Installation Source") << false << false;
    QTest::addRow("proxy") << int(ProxyPage) << QStringLiteral("Configure Internet / Network Proxy") << true << false;
    QTest::addRow("preparing") << int(PreparingPage) << QString() << true << false;
    // Complete although nobody has agreed yet: Continue stays enabled, and pressing it without
    // agreement brings up the message that eulaRefusal() checks.
    QTest::addRow("eula") << int(EulaPage) << QStringLiteral("End User License Agreement") << true << true;
    QTest::addRow("nda") << int(NdaPage) << QStringLiteral("Non-Disclosure Agreement") << true << true;
    // Not complete until the list of versions has been read. onlineRoute() stops here for that
    // reason.
    QTest::addRow("preparing selection") << int(PreparingSelectionPage) << QString() << false << true;
    QTest::addRow("version") << int(SelectVersionPage) << QStringLiteral("Select Version") << true << true;
    QTest::addRow("downloading") << int(DownloadingPage) << QStringLiteral("Downloading Tessaline SE...") << false
                                 << true;
    QTest::addRow("installing") << int(InstallingPage) << QStringLiteral("Installing Tessaline SE...") << false << true;
    QTest::addRow("finished") << int(FinishedPage) << QStringLiteral("Tessaline SE installed.") << true << false;
}

void TestWizard::pages()
{
    QFETCH(int, id);
    QFETCH(QString, title);
    QFETCH(bool, complete);
    QFETCH(bool, commit);

    // The window is never shown, so no page but the first exists yet, and page() below has to
    // build the one asked for.
    InstallerWizard wizard(startup(true));
    QWizardPage *page = wizard.page(id);
    // The cast gives null for a missing page as well as for one of another class, so the lines
    // below can use the pointer.
    QVERIFY(qobject_cast<InstallerPage *>(page));
    QCOMPARE(page->title(), title);
    QVERIFY(page->subTitle().isEmpty());
    QCOMPARE(page->isComplete(), complete);
    QCOMPARE(page->isCommitPage(), commit);
}

// At the screen's device pixel ratio: 1 in the plain run, 2 in wizard-ratio2.
void TestWizard::versionLines()
{
    // The wizard's picture is compared with the same logo painted without text, and the pixels
    // that differ are taken to be the text. With a logo 189 high and a font height of 16, the
    // product line's box covers rows 154 to 169 and the installer line's box rows 173 to 188, each
    // multiplied by the ratio.
    InstallerWizard wizard(startup(true));
    const qreal ratio = wizard.devicePixelRatioF();
    const QPixmap logo(QStringLiteral(":/Icons/corvalis_logo"));
    const QPixmap background = wizard.pixmap(QWizard::BackgroundPixmap);
    QCOMPARE(background.devicePixelRatio(), ratio);
    QCOMPARE(background.size(), logo.size() * ratio);

    // Rows and columns where the two lines changed the picture, in pixels of
    // the screen.
    const QImage painted = background.toImage();
    // Painted by the same function with empty lines, so scaling the logo changes both pictures
    // alike and only the letters differ.
    const QImage blank = paintVersionLines(logo, QApplication::font(), QString(), QString(), ratio).toImage();
    const int h = QFontMetrics(QApplication::font()).height();
    const int height = logo.height();
    // Both start beyond the last pixel, so any difference lowers them. If nothing differs, the two
    // limits below hold trivially, and it is the line flags that fail.
    int top = painted.height(), left = painted.width();
    QSet<int> rows;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.pixel(x, y) != blank.pixel(x, y)) {
                top = qMin(top, y);
                left = qMin(left, x);
                rows.insert(y);
            }
        }
    }
    // For a height of 189 and a font height of 16 the limit is 189 - 3 - 32 = 154, or 308 at ratio
    // 2.
    QVERIFY2(top >= (height - 3 - 2 * h) * ratio, "text above the product line's box");
    QVERIFY2(left >= 5 * ratio, "text left of the 5 px margin");
    bool productLine = false, installerLine = false;
    for (int y : qAsConst(rows)) {
        // In the same example, rows above 170 belong to the product line and rows from 173 on to
        // the installer line. The three rows between them count for neither.
        productLine |= (y < (height - 3 - h) * ratio);
        installerLine |= (y >= (height - h) * ratio);
    }
    QVERIFY(productLine);
    QVERIFY(installerLine);

    // The same lines painted by hand on the logo give the same picture.
    const QImage expected = paintVersionLines(logo, QApplication::font(), QStringLiteral("Product 4.0.4"),
                                              QStringLiteral("Installer ") + buildIdentifier(), ratio)
                                .toImage();
    // Comparing whole pictures also pins down the wording, which the search for changed rows
    // cannot see.
    QCOMPARE(painted, expected);
}

void TestWizard::versionLinesSharp_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addRow("1") << 1.0;
    QTest::addRow("2, a Mac's high-density screen") << 2.0;
    QTest::addRow("3") << 3.0;
}

// On a high-density screen the lines are as sharp as if the picture were that
// much larger: the letters drawn at the screen's resolution, not painted 1:1
// and scaled up into blocks or blur.
void TestWizard::versionLinesSharp()
{
    // Two pictures of the same size are made, one by paintVersionLines() and one by hand with a
    // scaled painter, and they have to agree in every pixel.
    QFETCH(qreal, ratio);
    const QPixmap logo(QStringLiteral(":/Icons/corvalis_logo"));
    const QFont font = QApplication::font();
    const QString product = QStringLiteral("Product 4.0.4");
    const QString installer = QStringLiteral("Installer 170421-2038");
    const QPixmap painted = paintVersionLines(logo, font, product, installer, ratio);
    QCOMPARE(painted.devicePixelRatio(), ratio);
    // A logo of 170 by 189 becomes 340 by 378 pixels at ratio 2, while the size it shows at stays
    // the same.
    QCOMPARE(painted.size(), logo.size() * ratio);

    // The same picture drawn directly at the larger size: the logo scaled up,
    // the lines through a painter that scales them as vectors.
    QImage direct(painted.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the clear parts of the logo would otherwise let
    // random values through.
    direct.fill(Qt::transparent);
    QPainter painter(&direct);
    // The hint sets how the logo is enlarged. Without it the pixels would be repeated as blocks
    // and the pictures would differ at ratios 2 and 3.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on coordinates are those of the unscaled logo, so the boxes below need no ratio of
    // their own.
    painter.scale(ratio, ratio);
    painter.drawPixmap(QRect(QPoint(0, 0), logo.size()), logo);
    painter.setFont(font);
    const int h = QFontMetrics(font).height();
    // The product line's box ends three points above the installer line's box, which in turn ends
    // at the logo's bottom edge. Both start 5 points from the left.
    painter.drawText(QRect(5, logo.height() - 3 - 2 * h, logo.width(), h), Qt::AlignLeft, product);
    painter.drawText(QRect(5, logo.height() - h, logo.width(), h), Qt::AlignLeft, installer);
    painter.end();
    // Set only after painting. A painter on an image that already has a ratio scales by it on its
    // own, and together with scale() above the drawing would come out enlarged twice.
    direct.setDevicePixelRatio(ratio);

    // Images in different formats do not compare equal, and the format toImage() returns depends
    // on the platform, so the painted one is converted first.
    QCOMPARE(painted.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), direct);
}

// The picture stands centred at the window's left by the height it shows at:
// the toolkit's wizard would centre a picture made for a high-density screen
// by its height in pixels, too high by half its height.
void TestWizard::backgroundInPlace()
{
    // Finds the rows the picture marks in itself and the rows it marks in a grab of the window.
    // The distance between the two is where the picture stands.
    InstallerWizard wizard(startup(true));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    const QImage shown = wizard.grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    const QImage picture = wizard.pixmap(QWizard::BackgroundPixmap).toImage();
    QCOMPARE(picture.devicePixelRatio(), ratio);

    // The first and last rows where the picture is not clear, in its pixels and
    // in the window's strip left of the pages.
    const auto marked = [](const QImage &image, int width, const auto &isMarked) {
        // Holds each row at most once and in rising order, so first() and last() are the upper and
        // lower edge of what is marked.
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                if (isMarked(image.pixel(x, y))) {
                    rows.append(y);
                    // One marked pixel is enough for a row. Going on would enter the same row
                    // again.
                    break;
                }
            }
        }
        return rows;
    };
    // Nearly clear pixels, with an alpha of 32 or less, are left out: they would hardly show
    // against the window's colour.
    const QList<int> inPicture = marked(picture, picture.width(), [](QRgb pixel) { return qAlpha(pixel) > 32; });
    // The corner pixel serves as the window's background colour, so the picture must not reach
    // into that corner.
    const QRgb window = shown.pixel(0, 0);
    // The search stops at the picture's width, since the pages to the right of it would mark rows
    // of their own.
    const QList<int> inWindow = marked(shown, picture.width(), [&](QRgb pixel) { return pixel != window; });
    QVERIFY(!inPicture.isEmpty());
    QVERIFY(!inWindow.isEmpty());

    const int logoHeight = QPixmap(QStringLiteral(":/Icons/corvalis_logo")).height();
    // The division is one of whole numbers: (550 - 189) / 2 gives 180, which is row 180 at ratio 1
    // and row 360 at ratio 2. The logo's unscaled height is used because the window's height is in
    // the same unit.
    const int top = qRound((wizard.height() - logoHeight) / 2 * ratio);
    // Two pixels of difference are allowed, for rounding and for faint edges that only one of the
    // two searches counts. If the picture's first marked row is 10, the window's has to lie
    // between 188 and 192 at ratio 1.
    QVERIFY2(
        qAbs(inWindow.first() - (top + inPicture.first())) <= 2,
        qPrintable(QStringLiteral("first row %1, expected %2").arg(inWindow.first()).arg(top + inPicture.first())));
    // The lower edge is checked as well, so a picture shown at the wrong height is noticed even
    // when its top is in place.
    QVERIFY2(qAbs(inWindow.last() - (top + inPicture.last())) <= 2,
             qPrintable(QStringLiteral("last row %1, expected %2").arg(inWindow.last()).arg(top + inPicture.last())));
}

// Gives the successor of each page on both roads. The offline road leaves out the pages that need
// the network: the proxy page, both preparing pages and the downloading page.
void TestWizard::pageOrder_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("online");
    QTest::addColumn<int>("offline");

    QTest::addRow("welcome") << int(WelcomePage) << int(SourcePage) << int(SourcePage);
    QTest::addRow("source") << int(SourcePage) << int(ProxyPage) << int(EulaPage);
    QTest::addRow("proxy") << int(ProxyPage) << int(PreparingPage) << int(PreparingPage);
    QTest::addRow("preparing") << int(PreparingPage) << int(EulaPage) << int(EulaPage);
    QTest::addRow("eula") << int(EulaPage) << int(PreparingSelectionPage) << int(SelectVersionPage);
    // The NDA page continues just as the EULA page does, although no row of this table leads to
    // it.
    QTest::addRow("nda") << int(NdaPage) << int(PreparingSelectionPage) << int(SelectVersionPage);
    QTest::addRow("preparing selection") << int(PreparingSelectionPage) << int(SelectVersionPage)
                                         << int(SelectVersionPage);
    QTest::addRow("version") << int(SelectVersionPage) << int(DownloadingPage) << int(InstallingPage);
    QTest::addRow("downloading") << int(DownloadingPage) << int(InstallingPage) << int(InstallingPage);
    QTest::addRow("installing") << int(InstallingPage) << int(FinishedPage) << int(FinishedPage);
    // -1 is how QWizard is told that no page follows, which makes this the last page.
    QTest::addRow("finished") << int(FinishedPage) << -1 << -1;
}

void TestWizard::pageOrder()
{
    QFETCH(int, current);
    QFETCH(int, online);
    QFETCH(int, offline);

    // The second argument says whether the installation is offline, so false belongs to the
    // "online" column.
    QCOMPARE(nextPageId(current, false), online);
    QCOMPARE(nextPageId(current, true), offline);
}

void TestWizard::offlineRoute()
{
    InstallerWizard wizard(startup(true));
    PageRecorder recorder(wizard);
    QVERIFY(showSourcePage(wizard));
    // Moving on is possible only through a source button, as Continue could not know which road to
    // take.
    QVERIFY(!forwardButton(wizard)->isEnabled());
    // The source buttons act on press, before the mouse button comes up.
    QTest::mousePress(child<QPushButton>(wizard, "offlineInstallButton"), Qt::LeftButton);
    // Reached with the press alone. The test sends no release, so a button that acted on a full
    // click would still be on the source page here.
    QCOMPARE(wizard.currentId(), int(EulaPage));
    QVERIFY(wizard.isOfflineInstallation());
    QVERIFY(child<QTextEdit>(wizard, "eulaView")->toPlainText().contains(QStringLiteral("Built-in EULA text")));
    // The EULA page is a commit page, and QWizard gives the forward button of such pages another
    // text than "Continue".
    QCOMPARE(forwardButton(wizard)->text(), QStringLiteral("Commit"));

    child<QCheckBox>(wizard, "eulaAgreeCheckBox")->setChecked(true);
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(SelectVersionPage));
    auto *versions = child<QComboBox>(wizard, "versionComboBox");
    // The only entry is the build from the offline manifest that startup() filled in.
    QCOMPARE(versions->count(), 1);
    QCOMPARE(versions->itemText(0), QStringLiteral("Offline build"));
    QCOMPARE(child<QLabel>(wizard, "packageDescriptionLabel")->text(), QStringLiteral("Offline build 4.0.4"));
    // A commit page was left: no way back.
    QVERIFY(!wizard.button(QWizard::BackButton)->isEnabled() || !wizard.button(QWizard::BackButton)->isVisible());

    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(InstallingPage));
    QCOMPARE(wizard.chosenPackage().value(QStringLiteral("name")).toString(), QStringLiteral("Offline build"));
    // The proxy, preparing and downloading pages must not even show briefly: the recorder would
    // list them.
    QCOMPARE(recorder.visited, (QList<int> { WelcomePage, SourcePage, EulaPage, SelectVersionPage, InstallingPage }));
    wizard.hide();
}

// The installer carries an offline build here as well, and choosing the online road must leave it
// out of account.
void TestWizard::onlineRoute()
{
    InstallerWizard wizard(startup(true));
    PageRecorder recorder(wizard);
    QVERIFY(chooseOnlineInstallation(wizard));
    QVERIFY(!wizard.isOfflineInstallation());
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(PreparingPage));
    // Continue before the agreements arrive: the compiled-in text is shown.
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(EulaPage));
    QVERIFY(child<QTextEdit>(wizard, "eulaView")->toPlainText().contains(QStringLiteral("Built-in EULA text")));
    child<QCheckBox>(wizard, "eulaAgreeCheckBox")->setChecked(true);
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(PreparingSelectionPage));
    // The manifest has not been read: nothing lets the user on.
    QVERIFY(!forwardButton(wizard)->isEnabled());

    // The list ends at the page that waits for the manifest, and the NDA page is not part of it.
    QCOMPARE(recorder.visited,
             (QList<int> { WelcomePage, SourcePage, ProxyPage, PreparingPage, EulaPage, PreparingSelectionPage }));
    // Only the offline button offers the carried build, so without a manifest from the repository
    // the list stays empty.
    QVERIFY(wizard.offeredPackages().isEmpty());
    wizard.hide();
}

void TestWizard::controlsHaveNames_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addRow("offline road") << true;
    QTest::addRow("online road") << false;
}

// A screen reader names every control of a road's pages as the page shows
// it, the installation log's view once the user shows it, and every control
// of the pages the road does not show.
void TestWizard::controlsHaveNames()
{
    // Controls are checked while their page is on show, because what a page displays can depend on
    // the road taken. Pages that were not visited are checked on their own afterwards.
    QFETCH(bool, offline);
    // No run is to start: the road ends on the installing page.
    std::unique_ptr<InstallRun> offlineRun;
    // Each of the two helpers comes with a wizard of its own, so only the one the row needs is
    // created.
    std::unique_ptr<OnlineRoad> onlineRoad;
    if (offline)
        offlineRun = std::make_unique<InstallRun>(startup(true), RecordingSystemActions::CannotStart);
    else
        onlineRoad = std::make_unique<OnlineRoad>();
    if (onlineRoad) {
        QVERIFY(onlineRoad->listening);
        // The files have to be published before the walk begins, since the online road reads and
        // downloads them on its way to the installing page.
        onlineRoad->repository.publish(
            { { QStringLiteral("binary"), { QStringLiteral("a.tbz2"), QByteArray("archive") } },
              { QStringLiteral("install"), { QStringLiteral("install.sh"), QByteArray("i") } } });
    }
    InstallerWizard &wizard = offline ? offlineRun->wizard : onlineRoad->wizard;
    QStringList unnamed;
    QList<int> visited;
    // Runs on every page change and notes the page with each control found. The findings are
    // collected instead of failing at once, so one run reports all of them.
    const auto look = [&](int id) {
        visited.append(id);
        for (const QString &control : unnamedControls(wizard))
            unnamed.append(QStringLiteral("page %1: %2").arg(id).arg(control));
    };
    connect(&wizard, &QWizard::currentIdChanged, &wizard, look);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Looks once more at the page now on show, as the window is exposed by this time. An id may
    // then be noted twice, which does no harm: the list is only asked whether it contains a page.
    look(wizard.currentId());
    QVERIFY(offline ? reachInstallingPageOffline(wizard) : reachInstallingPageOnline(wizard));
    QTest::mouseClick(child<QPushButton>(wizard, "showHideDetailsButton"), Qt::LeftButton);
    QVERIFY(child<QTextEdit>(wizard, "installationLogView")->isVisible());
    // Opening the log changes no page, so look() does not run by itself and has to be called again
    // for the view that has just appeared.
    look(wizard.currentId());
    for (const int id : wizard.pageIds()) {
        // These pages were checked while they were on show, and a second look would only repeat
        // their findings.
        if (visited.contains(id))
            continue;
        for (const QString &control : unnamedControls(*wizard.page(id)))
            unnamed.append(QStringLiteral("page %1, not shown: %2").arg(id).arg(control));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    wizard.hide();
}

void TestWizard::eulaRefusal()
{
    InstallerWizard wizard(startup(true));
    QVERIFY(chooseOfflineInstallation(wizard));

    // Has to exist before the click: the message must be answered while the click is being
    // handled, since its title is read right after it.
    MessageBoxAnswerer answerer;
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(answerer.titles, QStringList { QStringLiteral("Failed to agree") });
    QCOMPARE(
        answerer.texts,
        QStringList { QStringLiteral("You need to agree to the End User License Agreement before you may proceed.") });
    // The message does not move the wizard on: the user stays on the page and can still agree.
    QCOMPARE(wizard.currentId(), int(EulaPage));

    // Agreeing afterwards lets the user on.
    child<QCheckBox>(wizard, "eulaAgreeCheckBox")->setChecked(true);
    QTest::mouseClick(forwardButton(wizard), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(SelectVersionPage));
    // Still one title, so the second click, made after agreeing, raised no further message.
    QCOMPARE(answerer.titles.size(), 1);
    wizard.hide();
}

void TestWizard::sourcePage_data()
{
    QTest::addColumn<bool>("payload");
    QTest::addRow("with offline payload") << true;
    QTest::addRow("online only") << false;
}

// The payload flag decides between two looks of the page: either the offline button is shown and
// enabled, or the red label takes its place. The online button works in both.
void TestWizard::sourcePage()
{
    QFETCH(bool, payload);

    InstallerWizard wizard(startup(payload));
    QVERIFY(showSourcePage(wizard));

    auto *offlineBox = child<QGroupBox>(wizard, "offlineGroupBox");
    auto *offlineButton = child<QPushButton>(wizard, "offlineInstallButton");
    auto *onlineOnly = child<QLabel>(wizard, "onlineOnlyLabel");
    QVERIFY(!forwardButton(wizard)->isEnabled());
    QVERIFY(child<QPushButton>(wizard, "onlineInstallButton")->isEnabled());
    QCOMPARE(offlineBox->isEnabled(), payload);
    QCOMPARE(offlineButton->isVisible(), payload);
    QCOMPARE(offlineButton->isEnabled(), payload);
    QCOMPARE(onlineOnly->isVisible(), !payload);
    // The label has its text and colour in both rows, also where it is hidden.
    QCOMPARE(onlineOnly->text(), QStringLiteral("This installer can only install via the Internet."));
    QCOMPARE(onlineOnly->styleSheet(), QStringLiteral("color: red;"));
    wizard.hide();
}

// The offered list grows with each press of the offline button and is not emptied by going back:
// two presses give 2. The online button alone offers nothing, so that row expects 0.
void TestWizard::sourceChosenAgain_data()
{
    QTest::addColumn<bool>("onlineFirst");
    QTest::addColumn<int>("firstPage"); // where the first button leads
    QTest::addColumn<int>("offered"); // builds offered once it was pressed twice
    QTest::addColumn<int>("otherPage"); // where the other button leads

    // Each press of the offline button offers the build the installer carries.
    QTest::addRow("offline, then online") << false << int(EulaPage) << 2 << int(ProxyPage);
    QTest::addRow("online, then offline") << true << int(ProxyPage) << 0 << int(EulaPage);
}

// Back on the source page, the user must choose again, whichever button led
// away from it: Continue is off once more.
void TestWizard::sourceChosenAgain()
{
    QFETCH(bool, onlineFirst);
    QFETCH(int, firstPage);
    QFETCH(int, offered);
    QFETCH(int, otherPage);
    // The button pressed twice and the one pressed last are always different, so each row changes
    // the road once.
    const Source first = onlineFirst ? Source::Online : Source::Offline;
    const Source other = onlineFirst ? Source::Offline : Source::Online;

    InstallerWizard wizard(startup(true));
    QVERIFY(showSourcePage(wizard));
    QVERIFY(chooseSource(wizard, first));
    QCOMPARE(wizard.currentId(), firstPage);

    // Go Back works even from the EULA page, which is a commit page: the way back closes only when
    // such a page is left forwards.
    QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(SourcePage));
    QVERIFY(!forwardButton(wizard)->isEnabled());
    QVERIFY(chooseSource(wizard, first));
    QCOMPARE(wizard.currentId(), firstPage);
    // Counted before the other button is pressed, so the number reflects only the two presses of
    // the first one.
    QCOMPARE(wizard.offeredPackages().size(), offered);

    QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(SourcePage));
    QVERIFY(!forwardButton(wizard)->isEnabled());
    QVERIFY(chooseSource(wizard, other));
    QCOMPARE(wizard.currentId(), otherPage);
    // The last choice wins. It was the offline button exactly when the online one came first, so
    // the flag can be compared with onlineFirst directly.
    QCOMPARE(wizard.isOfflineInstallation(), onlineFirst);

    QTest::mouseClick(wizard.button(QWizard::BackButton), Qt::LeftButton);
    QVERIFY(!forwardButton(wizard)->isEnabled());
    wizard.hide();
}

void TestWizard::proxyPage()
{
    InstallerWizard wizard(startup(false));
    QVERIFY(chooseOnlineInstallation(wizard));

    // Gathers the page's controls in one object. isComplete() has to be checked before any of them
    // is used.
    const ProxyFields page(wizard);
    QVERIFY(page.isComplete());
    QGroupBox *box = page.box;
    QLineEdit *user = page.user, *password = page.password, *address = page.address;
    QSpinBox *port = page.port;
    QComboBox *type = page.type;
    const QList<QWidget *> fields { user, password, address, port, type };

    // Unchecking a checkable group box disables everything inside it, which is why the fields
    // start out disabled without code of their own.
    QVERIFY(box->isCheckable());
    QVERIFY(!box->isChecked());
    for (QWidget *field : fields)
        QVERIFY(!field->isEnabled());
    QVERIFY(user->text().isEmpty() && password->text().isEmpty() && address->text().isEmpty());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(port->value(), 80);
    // Port 0 cannot be entered: the range is 1 to 65535, the highest number a 16-bit port can
    // have.
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 65535);
    QCOMPARE(type->currentIndex(), 0);
    const QStringList types { QStringLiteral("Autodetect"), QStringLiteral("HTTP / HTTPS"),
                              QStringLiteral("HTTP / HTTPS (Caching)"), QStringLiteral("Socks 5") };
    // The entries carry QNetworkProxy's type values as their data, in the order of the texts
    // above. Changing the order of one list without the other would select the wrong kind of
    // proxy.
    const QList<int> data { QNetworkProxy::DefaultProxy, QNetworkProxy::HttpProxy, QNetworkProxy::HttpCachingProxy,
                            QNetworkProxy::Socks5Proxy };
    for (int i = 0; i < type->count(); ++i) {
        // value() returns a default for an index past the end, so a surplus entry in the box fails
        // the comparison instead of reading beyond the list. Missing entries are caught by the
        // count after the loop.
        QCOMPARE(type->itemText(i), types.value(i));
        QCOMPARE(type->itemData(i, Qt::UserRole).toInt(), data.value(i));
    }
    QCOMPARE(type->count(), types.size());

    // Checking the box, as a user would, enables every field.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 8));
    // The click has to land on the check mark in the box's title row, hence the position (10, 8).
    // A click in the middle of the box would not toggle it.
    QVERIFY(box->isChecked());
    for (QWidget *field : fields)
        QVERIFY(field->isEnabled());
    wizard.hide();
}

void TestWizard::eraseQuestion_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("answer"); // 0: Escape
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("keep");

    // Without an existing installation no question appears, so the answer Yes is never used, and
    // there is no configuration to keep.
    QTest::addRow("fresh machine") << false << int(QMessageBox::Yes) << false << false;
    QTest::addRow("erase") << true << int(QMessageBox::Yes) << true << false;
    QTest::addRow("keep") << true << int(QMessageBox::No) << true << true;
    // Closing the question with Escape must count as No: nothing is erased unless the user says
    // so.
    QTest::addRow("escape keeps") << true << 0 << true << true;
}

void TestWizard::eraseQuestion()
{
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, keep);

    // Created before the wizard, because the question comes up inside the wizard's constructor.
    // The value 0 is QMessageBox::NoButton, which no button can give, so the answerer is switched
    // to Escape below.
    MessageBoxAnswerer answerer { QMessageBox::StandardButton(answer) };
    if (answer == 0)
        answerer.answerWithEscape();
    InstallerWizard wizard(startup(true, existing));
    // Answered during construction, so before the window was ever shown.
    QVERIFY(!wizard.isVisible());
    // At most one question may appear: a second one would raise the count to 2.
    QCOMPARE(answerer.titles.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(answerer.titles.first(), QStringLiteral("Erase existing files"));
        QCOMPARE(answerer.texts.first(),
                 QStringLiteral("An existing installation of Tessaline was detected. Do you wish to reset the "
                                "configuration back to their defaults and erase your existing configuration?"));
    }
    QCOMPARE(wizard.keepsConfiguration(), keep);
}

// Only the welcome page is built with the window: the others follow once it
// is painted, and leave its picture as it was.
void TestWizard::pagesBuiltAfterFirstPaint()
{
    // Compares three pictures of the welcome page: with no other page built, with all of them
    // built beforehand, and after they were built later. All three must be equal, or the user
    // would see the first page change.
    InstallerWizard wizard(startup(true));
    QWizard &frame = wizard;
    // pageIds() is not virtual, so a call through a QWizard reference reaches QWizard's own list
    // of the pages added so far, whatever InstallerWizard declares.
    QCOMPARE(frame.pageIds(), QList<int> { WelcomePage });
    // The window is not shown in this test. Rendering it through grab() is the painting it gets.
    const QImage alone = wizard.grab().toImage();

    InstallerWizard built(startup(true));
    // The ids run without a gap from 0 for the welcome page to 10 for the finished page, so a
    // plain count reaches all eleven.
    for (int id = WelcomePage; id <= FinishedPage; ++id)
        QVERIFY(built.page(id));
    QCOMPARE(built.grab().toImage(), alone);

    // Waits with the event loop running, which the delayed building of the remaining pages needs.
    QTRY_COMPARE_WITH_TIMEOUT(frame.pageIds().size(), 11, longWaitMs);
    QCOMPARE(wizard.grab().toImage(), alone);
}

// Closed at once, before its first paint built the other pages, the wizard
// closes as usual.
void TestWizard::closedBeforeThePagesAreBuilt()
{
    InstallerWizard wizard(startup(true));
    QSignalSpy finished(&wizard, &QDialog::finished);
    wizard.show();
    // Follows show() directly, with no event loop in between, so the window has had no chance to
    // paint itself.
    QVERIFY(wizard.close());
    QCOMPARE(finished.count(), 1);
    QWizard &frame = wizard;
    // Still the welcome page alone: closing must neither build the other pages nor wait for them.
    QCOMPARE(frame.pageIds(), QList<int> { WelcomePage });
}

void TestWizard::pagesBeforeTheirWork()
{
    InstallerWizard wizard(startup(true));
    // Built on first need, as moving on to them builds them.
    for (int id : { SelectVersionPage, DownloadingPage, InstallingPage, FinishedPage })
        QVERIFY(wizard.page(id));

    // The downloading page's build already ran the progress update.
    QCOMPARE(child<QLabel>(wizard, "stageLabel")->text(), QStringLiteral("Component 1 of 4."));
    // Belongs to the state before any download: the texts and bars here are what the page holds
    // when it has just been built.
    QCOMPARE(child<QLabel>(wizard, "byteLabel")->text(), QStringLiteral("Download complete."));
    auto *stageBar = child<QProgressBar>(wizard, "stageProgressBar");
    // The bar counts finished components while the label counts from one, so "Component 1 of 4."
    // goes with a value of 0 out of 4.
    QCOMPARE(stageBar->value(), 0);
    QCOMPARE(stageBar->maximum(), 4);
    auto *byteBar = child<QProgressBar>(wizard, "byteProgressBar");
    QCOMPARE(byteBar->maximum(), 0);

    // The carried build is not listed yet. It is offered when the offline button is pressed, and
    // this test presses no source button.
    QCOMPARE(child<QComboBox>(wizard, "versionComboBox")->count(), 0);
    QCOMPARE(child<QLabel>(wizard, "packageDescriptionLabel")->text(),
             QStringLiteral("No Tessaline SE versions are available online at this time."));
    QVERIFY(child<QCheckBox>(wizard, "restartCheckBox")->isChecked());
    QCOMPARE(child<QCheckBox>(wizard, "restartCheckBox")->text(),
             QStringLiteral("Restart the system when the Done button is pressed."));

    // The log view starts hidden and the details button toggles it.
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // A new start page and restart() lead straight to the installing page, without walking the
    // road before it.
    wizard.setStartId(InstallingPage);
    wizard.restart();
    auto *logView = child<QTextEdit>(wizard, "installationLogView");
    auto *details = child<QPushButton>(wizard, "showHideDetailsButton");
    QVERIFY(!logView->isVisible());
    QVERIFY(!child<QLabel>(wizard, "installationResultLabel")->isVisible());
    // Press and release are sent one after the other, which together make one click. The second
    // pair further down has to hide the view again.
    QTest::mousePress(details, Qt::LeftButton);
    QTest::mouseRelease(details, Qt::LeftButton);
    QVERIFY(logView->isVisible());
    QTest::mousePress(details, Qt::LeftButton);
    QTest::mouseRelease(details, Qt::LeftButton);
    QVERIFY(!logView->isVisible());
    wizard.hide();
}

// As the class is defined in this source file, the code moc generates for it is included after it.
INSTALLER_TEST_MAIN(TestWizard)
#include "tst_wizard.moc"
