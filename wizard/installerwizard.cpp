/*
 * Runs the installer's window from the start-up state to the chosen package. The constructor
 * builds the welcome page alone; the other pages follow after the first paint, or earlier when one
 * is needed. Moving forward goes through validateCurrentPage(), which may refuse, then nextId(),
 * which picks the page from the current one and offlineInstallation, then initializePage(), which
 * starts the new page's work. Packages collect in availablePackages, fill the version list and end
 * as selectedPackage when the user leaves that page.
 */
#include "installerwizard.h"

#include "afterfirstpaint.h"
#include "common/buildidentifier.h"
#include "common/outsidetext.h"
#include "data/product.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "install/runfolder.h"
#include "installerpage.h"
#include "pageflow.h"
#include "pageid.h"
#include "resources/resources.h"
#include "versionpicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTextEdit>

InstallerWizard::InstallerWizard(const StartupState &startup, QWidget *parent)
    : QWizard(parent)
{
    const QDate releaseDate(2017, 4, 24);
    // Month, day and two-digit year, each padded to two digits, then a counter: 24 April 2017
    // gives "042417-1". This and productName must be set before the welcome page is built, since
    // its title and text contain both.
    releaseLabel = QStringLiteral("%1%2%3-%4")
                       .arg(releaseDate.month(), 2, 10, QLatin1Char('0'))
                       .arg(releaseDate.day(), 2, 10, QLatin1Char('0'))
                       .arg(releaseDate.year() % 100, 2, 10, QLatin1Char('0'))
                       .arg(1);
    productName = tr("Tessaline SE");
    offlineInstallation = true;
    installScriptPath = startup.installScriptPath;
    uninstallScriptPath = startup.uninstallScriptPath;
    upgradeScriptPath = startup.upgradeScriptPath;
    payloadArchivePath = startup.payloadArchivePath;
    payloadHash = startup.payloadHash;
    offlineManifestPath = startup.offlineManifestPath;
    offlineManifest = startup.offlineManifest;
    offlinePayloadAvailable = startup.offlinePayloadAvailable;
    existingInstallation = startup.installerRecordFound;
    // Stays false when no installation was found, because the question that could change it is
    // then not asked.
    keepConfiguration = false;

    setWindowTitle(tr("Tessaline Standard Edition Installer"));

    initInstallerResources();
    const QPixmap logo(QStringLiteral(":/Icons/corvalis_logo"));
    setPixmap(QWizard::WatermarkPixmap, logo);
    setPixmap(QWizard::LogoPixmap, logo);
    setPixmap(QWizard::BannerPixmap, logo);
    setPixmap(QWizard::BackgroundPixmap, logo);

    // Equal minimum and maximum sizes keep the user from resizing the window.
    setMinimumSize(750, 550);
    setMaximumSize(750, 550);

    // The Mac style and its default options are the platform's default only on
    // macOS; set both explicitly so the wizard looks and behaves the same here.
    setWizardStyle(QWizard::MacStyle);
    setOptions(QWizard::NoDefaultButton | QWizard::NoCancelButton | QWizard::NoBackButtonOnStartPage
               | QWizard::NoBackButtonOnLastPage);

    // The other pages together cost more than the first to build, and the
    // window shows without them.
    buildPage(WelcomePage);
    setStartId(WelcomePage);
    runAfterFirstPaint(this, [this] { buildRemainingPages(); });

    // Setting the texts after the welcome page is built is early enough: the agreement views
    // receive them only in initializePage().
    eulaText = startup.builtInEulaText;
    ndaText = startup.builtInNdaText;

    if (existingInstallation)
        askWhetherToEraseExistingFiles();

    // Needs the background picture set above. A virtual call from a constructor runs this class's
    // version, not a subclass's override.
    _paintVersionInfo();
}

// In the order the pages are registered.
const InstallerWizard::PageBuilder InstallerWizard::pageBuilders[] = {
    { WelcomePage, &InstallerWizard::createWelcomePage },
    { ProxyPage, &InstallerWizard::createProxyPage },
    { SourcePage, &InstallerWizard::createSourcePage },
    { PreparingPage, &InstallerWizard::createPreparingPage },
    { EulaPage, &InstallerWizard::createEulaPage },
    { NdaPage, &InstallerWizard::createNdaPage },
    { PreparingSelectionPage, &InstallerWizard::createPreparingSelectionPage },
    { SelectVersionPage, &InstallerWizard::createSelectVersionPage },
    { DownloadingPage, &InstallerWizard::createDownloadingPage },
    { InstallingPage, &InstallerWizard::createInstallingPage },
    { FinishedPage, &InstallerWizard::createFinishedPage },
};

void InstallerWizard::buildPage(int iId)
{
    // An id that is not in the table, such as the -1 with which QWizard means no page, builds
    // nothing.
    for (const PageBuilder &builder : pageBuilders) {
        // The qualified call matters: this class's own page() calls buildPage(), so using it here
        // would recurse without end.
        if (builder.id == iId && !QWizard::page(iId))
            setPage(iId, (this->*builder.build)());
    }
}

void InstallerWizard::buildRemainingPages()
{
    // Pages built earlier, the welcome page among them, are skipped by the check in buildPage().
    for (const PageBuilder &builder : pageBuilders)
        buildPage(builder.id);
}

// QWizard::page is not virtual, so QWizard's own code does not come through here and finds only
// pages already built. That is why validateCurrentPage() builds the next page before it allows the
// move.
QWizardPage *InstallerWizard::page(int iId)
{
    buildPage(iId);
    return QWizard::page(iId);
}

QString InstallerWizard::productDisplayName() const
{
    // With the values from the constructor this gives "Tessaline SE 042417-1".
    return productName + QLatin1Char(' ') + releaseLabel;
}

void InstallerWizard::askWhetherToEraseExistingFiles()
{
    // Escape answers No: the configuration is kept unless the user asks to erase it.
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this, tr("Erase existing files"),
                                tr("An existing installation of Tessaline was detected. Do you wish to reset the "
                                   "configuration back to their defaults and erase your existing configuration?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    keepConfiguration = (answer != QMessageBox::Yes);
}

void InstallerWizard::_paintVersionInfo()
{
    // The painted picture replaces the one it was made from, so a second call would start from a
    // picture that already has the lines.
    setPixmap(QWizard::BackgroundPixmap,
              paintVersionLines(pixmap(QWizard::BackgroundPixmap), QApplication::font(),
                                tr("Product %1").arg(Product::version()), tr("Installer %1").arg(buildIdentifier()),
                                devicePixelRatioF()));
}

// The toolkit's wizard centres the background picture by its height in
// pixels, which puts a picture made for a high-density screen too high.
void InstallerWizard::paintEvent(QPaintEvent *iEvent)
{
    // A page without a background of its own answers with the wizard's. Before the first page is
    // current there is none to ask, and the null picture leads to the toolkit's painting below.
    const QPixmap background = currentPage() ? currentPage()->pixmap(BackgroundPixmap) : QPixmap();
    if (wizardStyle() != MacStyle || background.isNull()) {
        QWizard::paintEvent(iEvent);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, backgroundPictureTop(height(), background), background);
}

void InstallerWizard::failAndQuit(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    emit quitRequested();
}

int InstallerWizard::nextId() const
{
    return nextPageId(currentId(), offlineInstallation);
}

void InstallerWizard::initializePage(int iId)
{
    // QWizard calls this on entering a page going forward. Going back forgets that the left page
    // was initialised, so entering it again repeats its work, which must therefore bear being run
    // twice. The views and bars used here exist because a page is built before it is entered.
    switch (iId) {
    case PreparingPage:
        startAgreementDownloads();
        break;
    case EulaPage:
        eulaView->setHtml(eulaText);
        break;
    case NdaPage:
        ndaView->setHtml(ndaText);
        break;
    case PreparingSelectionPage:
        startManifestDownload();
        break;
    case SelectVersionPage:
        fillVersionList();
        break;
    case DownloadingPage:
        startComponentDownloads();
        break;
    case InstallingPage:
        prepareInstallation();
        break;
    case FinishedPage:
        showInstallationOutcome();
        break;
    default:
        break;
    }
}

// Returning false keeps the user on the current page.
bool InstallerWizard::validateCurrentPage()
{
    // next() moves to the page that nextId() names once this returns true.
    buildPage(nextPageId(currentId(), offlineInstallation));
    switch (currentId()) {
    case ProxyPage:
        return checkProxySettings();
    case EulaPage:
        // The agreement pages are built complete, so the forward button works with the box
        // unchecked and the refusal happens here, with a message that says why.
        if (eulaAgreeCheckBox->isChecked())
            return true;
        QMessageBox::critical(nullptr, tr("Failed to agree"),
                              tr("You need to agree to the End User License Agreement before you may proceed."),
                              QMessageBox::Ok);
        return false;
    case NdaPage:
        if (ndaAgreeCheckBox->isChecked())
            return true;
        QMessageBox::critical(nullptr, tr("Failed to agree"),
                              tr("You need to agree to the Non-Disclosure Agreement before you may proceed."),
                              QMessageBox::Ok);
        return false;
    case SelectVersionPage:
        commitSelectedPackage();
        return true;
    default:
        return true;
    }
}

void InstallerWizard::cleanupPage(int iId)
{
    // Going back keeps whatever a page shows and holds.
    Q_UNUSED(iId)
}

void InstallerWizard::_doOnlineInstallButtonClicked()
{
    // Must be set before next(), during which validateCurrentPage() and nextId() both read it to
    // find the page that follows.
    offlineInstallation = false;
    sourcePage->setIsComplete(true);
    next();
    // A user who comes back must choose the source again.
    sourcePage->setIsComplete(false);
}

void InstallerWizard::_doOfflineInstallButtonClicked()
{
    offlineInstallation = true;
    sourcePage->setIsComplete(true);
    availablePackages.append(offlineManifest);
    next();
    sourcePage->setIsComplete(false);
}

void InstallerWizard::fillVersionList()
{
    // Entering the page again fills the list anew, so the old items have to go first.
    versionComboBox->clear();
    // Each item carries its whole record as data, so the description and the final choice are read
    // from the item. qAsConst keeps the loop from detaching the shared list.
    for (const PackageRecord &record : qAsConst(availablePackages))
        versionComboBox->addItem(recordText(record, QStringLiteral("name")), record);
    // Without a usable weight the first item stays current; filling the list
    // from empty has already described it through _updatePackageSelection.
    const int preselected = preselectedPackageIndex(availablePackages);
    if (preselected >= 0) {
        // If the preselected index is 0, that item is already current and the combo box sends no
        // signal; setting the text here covers that case too.
        versionComboBox->setCurrentIndex(preselected);
        packageDescriptionLabel->setText(
            outsideLabelText(packageDescription(versionComboBox->currentData().toJsonObject())));
    }
}

void InstallerWizard::_updatePackageSelection(int iId)
{
    // An index of -1, which the combo box sends when a filled list is cleared, has no data and is
    // described as an empty record.
    packageDescriptionLabel->setText(
        outsideLabelText(packageDescription(versionComboBox->itemData(iId).toJsonObject())));
}

void InstallerWizard::commitSelectedPackage()
{
    // With an empty list there is no current data, and the chosen package becomes an empty record.
    selectedPackage = versionComboBox->currentData().toJsonObject();
}
