/*
 * Builds the wizard's pages, one builder for each entry of the pageBuilders table. A builder lays
 * out its widgets, stores in members those that other parts of the wizard use later, and returns
 * the page; buildPage() then registers it, which hands it to the wizard. Until its builder has
 * run, a page's member pointers are null. Texts that depend on the run, such as the agreements and
 * the package list, are not filled in here but when the page is entered.
 */
#include "installerwizard.h"

#include "common/buildsettings.h"
#include "common/outsidetext.h"
#include "install/log/logview.h"
#include "installerpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Bits that callers combine: WordWrap | OpensLinks is 3 and switches both on. Plain switches
// neither on, but it does not mean plain text: a QLabel still renders markup that it recognises in
// its text.
enum LabelOption { Plain = 0, WordWrap = 1, OpensLinks = 2 };

// The options are an int because combining two values of an unscoped enum with | gives an int, not
// a LabelOption.
QLabel *makeLabel(const QString &text, int options)
{
    auto *label = new QLabel(text);
    label->setWordWrap(options & WordWrap);
    label->setOpenExternalLinks(options & OpensLinks);
    return label;
}

QString link(const QString &target, const QString &text)
{
    // Both strings go into the markup as they are, so they must already be fit for HTML. The
    // two-argument arg() fills both places in one pass, so a "%2" inside the target would stay
    // untouched.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}

// Every view shows outside text: agreements from the server or the payload's log.
// A screen reader names a text view by its accessible name alone: the builders
// give it their page's title.
QTextEdit *makeReadOnlyView()
{
    auto *view = new QTextEdit;
    // QTextEdit does not take ownership of a document set from outside; as the view's child it is
    // deleted together with the view.
    view->setDocument(new OutsideTextDocument(view));
    view->setReadOnly(true);
    return view;
}

// A page's builder marks it incomplete only once its layout is in place, so
// that the wizard's forward button picks up the state when the page is shown.
InstallerPage *makePage(const QString &title = QString())
{
    // Made without a parent, since registering the page gives it one, and complete until told
    // otherwise. The two preparing pages pass no title and so have no heading.
    auto *page = new InstallerPage;
    if (!title.isNull())
        page->setTitle(title);
    return page;
}

} // namespace

// Runs inside the wizard's constructor, before the window is shown, so it may read only members
// that are set before that point.
InstallerPage *InstallerWizard::createWelcomePage()
{
    InstallerPage *page = makePage(productDisplayName());
    auto *layout = new QVBoxLayout(page);
    // The sentence is joined from separately translated pieces: the bold tag opens in the first
    // and closes in a later one, and the spaces between words sit inside the pieces. A translation
    // has to keep both.
    layout->addWidget(makeLabel(tr("Welcome to the <b>") + productDisplayName() + tr("</b> installer from ")
                                    + link(makerSiteUrl(), tr("Corvalis")) + QLatin1Char('.'),
                                WordWrap | OpensLinks));
    layout->addWidget(makeLabel(
        tr("This application will install ") + productName
            + tr(" on this computer.  This installer can download and install the latest available version of ")
            + productName + tr(" via the Internet or it can install ") + productDisplayName()
            + tr(" directly without using the Internet."),
        WordWrap | OpensLinks));
    layout->addWidget(makeLabel(tr("Note that you must have Internet access from this computer if you choose to "
                                   "install the latest version via the online installation method")
                                    + QLatin1Char('.'),
                                WordWrap | OpensLinks));
    layout->addWidget(
        makeLabel(tr("Protected by patents pending in the United States and other countries."), WordWrap));
    return page;
}

// Offers the online and the offline road side by side. Which of the offline widgets can be seen
// depends on offlinePayloadAvailable, read once while the page is built, so a later change of that
// member would not show.
InstallerPage *InstallerWizard::createSourcePage()
{
    InstallerPage *page = makePage(tr("Installation Source"));
    auto *layout = new QVBoxLayout(page);

    auto *onlineBox = new QGroupBox(tr("Internet (online)"));
    auto *onlineLayout = new QVBoxLayout(onlineBox);
    onlineLayout->addWidget(makeLabel(
        tr("This will allow you to choose from the latest version(s) of ") + productName + tr(" available from ")
            + link(makerSiteUrl(), tr("Corvalis"))
            + tr(" via the Internet.  The version you choose will be downloaded from Corvalis and installed.  "
                 "An active Internet connection is required by this installation source."),
        WordWrap | OpensLinks));
    auto *onlineButton = new QPushButton(tr("Install using the Internet"));
    onlineButton->setObjectName(QStringLiteral("onlineInstallButton"));
    // The signal is pressed, not clicked, so the wizard moves on as the button goes down rather
    // than when it is released.
    connect(onlineButton, &QPushButton::pressed, this, &InstallerWizard::_doOnlineInstallButtonClicked);
    onlineLayout->addWidget(onlineButton);
    layout->addWidget(onlineBox);

    auto *offlineBox = new QGroupBox(tr("Local installer (offline)"));
    offlineBox->setObjectName(QStringLiteral("offlineGroupBox"));
    auto *offlineLayout = new QVBoxLayout(offlineBox);
    offlineLayout->addWidget(makeLabel(tr("Install <b>") + productDisplayName()
                                           + tr("</b> directly from this installer without using the Internet.  "
                                                "This installation source does not require an active Internet "
                                                "connection."),
                                       WordWrap));
    auto *offlineButton = new QPushButton(tr("Install using this installer"));
    offlineButton->setObjectName(QStringLiteral("offlineInstallButton"));
    connect(offlineButton, &QPushButton::pressed, this, &InstallerWizard::_doOfflineInstallButtonClicked);
    offlineLayout->addWidget(offlineButton);
    QLabel *onlineOnlyLabel = makeLabel(tr("This installer can only install via the Internet."), WordWrap);
    onlineOnlyLabel->setObjectName(QStringLiteral("onlineOnlyLabel"));
    onlineOnlyLabel->setStyleSheet(QStringLiteral("color: red;"));
    offlineLayout->addWidget(onlineOnlyLabel);
    layout->addWidget(offlineBox);

    // Left only through the two buttons, whose slots complete it for the move.
    page->setIsComplete(false);
    // The button and the red notice are both created and one of them is hidden: with a payload the
    // notice goes, without one the button goes and the whole box is disabled. An explicit hide()
    // stays in force when the page is shown later.
    if (offlinePayloadAvailable) {
        onlineOnlyLabel->hide();
    } else {
        offlineButton->hide();
        offlineBox->setEnabled(false);
    }
    // Both button slots complete the page through this member, so it has to be set before a button
    // can be pressed.
    sourcePage = page;
    return page;
}

InstallerPage *InstallerWizard::createProxyPage()
{
    InstallerPage *page = makePage(tr("Configure Internet / Network Proxy"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(makeLabel(tr("If your network <b>does not</b> use a proxy to access the Internet then "
                                   "<u>you may skip this step</u> by pressing the Continue button below."),
                                WordWrap));
    layout->addWidget(makeLabel(tr("If your network <b>does</b> use a proxy then check the box labeled "
                                   "\u201CEnable Network Proxy\u201D and fill in the necessary fields before "
                                   "clicking the Continue button."),
                                WordWrap));

    proxyGroupBox = new QGroupBox(tr("Enable Network Proxy"));
    proxyGroupBox->setObjectName(QStringLiteral("proxyGroupBox"));
    proxyGroupBox->setCheckable(true);
    // A checkable group box disables the fields inside it while it is unchecked, so they accept
    // input only after the user has enabled the proxy.
    proxyGroupBox->setChecked(false);
    auto *grid = new QGridLayout(proxyGroupBox);

    proxyUserEdit = new QLineEdit;
    proxyUserEdit->setObjectName(QStringLiteral("proxyUserEdit"));
    proxyPasswordEdit = new QLineEdit;
    proxyPasswordEdit->setObjectName(QStringLiteral("proxyPasswordEdit"));
    proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    proxyAddressEdit = new QLineEdit;
    proxyAddressEdit->setObjectName(QStringLiteral("proxyAddressEdit"));
    proxyPortSpinBox = new QSpinBox;
    proxyPortSpinBox->setObjectName(QStringLiteral("proxyPortSpinBox"));
    // Without its own range a spin box ends at 99, and a common proxy port such as 8080 could not
    // be entered. The lower bound keeps out 0, which is no port to connect to.
    proxyPortSpinBox->setRange(1, 65535);
    proxyPortSpinBox->setValue(80);
    proxyTypeComboBox = new QComboBox;
    proxyTypeComboBox->setObjectName(QStringLiteral("proxyTypeComboBox"));
    // The proxy type travels as item data, cast to int, so the choice can be read without
    // depending on the translated label or the item's position.
    proxyTypeComboBox->addItem(tr("Autodetect"), int(QNetworkProxy::DefaultProxy));
    proxyTypeComboBox->addItem(tr("HTTP / HTTPS"), int(QNetworkProxy::HttpProxy));
    proxyTypeComboBox->addItem(tr("HTTP / HTTPS (Caching)"), int(QNetworkProxy::HttpCachingProxy));
    proxyTypeComboBox->addItem(tr("Socks 5"), int(QNetworkProxy::Socks5Proxy));

    // One entry a grid row, from top to bottom. The table copies the pointers, so the fields must
    // be created before it. An empty alignment lets a field fill its cell; AlignLeft keeps the
    // port and type fields at their natural width.
    const struct
    {
        QString label;
        QWidget *field;
        Qt::Alignment alignment;
    } rows[] = {
        { tr("&Username:"), proxyUserEdit, {} },
        { tr("&Password:"), proxyPasswordEdit, {} },
        { tr("&Address"), proxyAddressEdit, {} },
        { tr("P&ort:"), proxyPortSpinBox, Qt::AlignLeft },
        { tr("Proxy &Type:"), proxyTypeComboBox, Qt::AlignLeft },
    };
    int row = 0;
    for (const auto &entry : rows) {
        auto *label = new QLabel(entry.label);
        // The letter after "&" in a label works for its buddy field, so it has to differ from row
        // to row: Password has P, and Port therefore uses o.
        label->setBuddy(entry.field);
        grid->addWidget(label, row, 0, 1, 1, Qt::AlignRight);
        grid->addWidget(entry.field, row, 1, 1, 1, entry.alignment);
        ++row;
    }
    layout->addWidget(proxyGroupBox);
    return page;
}

InstallerPage *InstallerWizard::createPreparingPage()
{
    InstallerPage *page = makePage();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        makeLabel(tr("Preparing installer and doing initial download of pre-setup components..."), WordWrap));
    preparingProgressBar = new QProgressBar;
    // Two steps with the first counted as done, so the bar stands at half from the start.
    preparingProgressBar->setRange(0, 2);
    preparingProgressBar->setValue(1);
    layout->addWidget(preparingProgressBar);
    return page;
}

InstallerPage *InstallerWizard::createEulaPage()
{
    InstallerPage *page = makePage(tr("End User License Agreement"));
    auto *layout = new QVBoxLayout(page);
    // Empty until initializePage() puts eulaText into it when the page is entered.
    eulaView = makeReadOnlyView();
    eulaView->setObjectName(QStringLiteral("eulaView"));
    eulaView->setAccessibleName(page->title());
    // Stretch 1 gives all spare height to the agreement, while the box with the check box below
    // keeps its own size.
    layout->addWidget(eulaView, 1);

    // Used both as the link's target and as its visible text, so the user can read the address of
    // the current agreement.
    const QString address = makerSiteUrl() + QStringLiteral("/tessaline/eula.html");
    auto *agreeBox = new QGroupBox;
    auto *agreeLayout = new QVBoxLayout(agreeBox);
    agreeLayout->addWidget(makeLabel(
        tr("I hereby agree to be bound by the terms and conditions in the End User License Agreement displayed "
           "above and the terms and conditions in the current End User License Agreement at ")
            + link(address, address) + tr(", which supersedes the End User License Agreement displayed above."),
        WordWrap | OpensLinks));
    // The box does not control the forward button; validateCurrentPage() reads it when the user
    // tries to move on.
    eulaAgreeCheckBox = new QCheckBox(tr("I agree"));
    eulaAgreeCheckBox->setObjectName(QStringLiteral("eulaAgreeCheckBox"));
    agreeLayout->addWidget(eulaAgreeCheckBox);
    layout->addWidget(agreeBox);

    // Back cannot return to a commit page once the user has left it, so the agreement cannot be
    // withdrawn further on.
    page->setCommitPage(true);
    return page;
}

// Built like the EULA page but with a view and a check box of its own, which initializePage() and
// validateCurrentPage() handle separately. A change to the layout or behaviour of one page usually
// belongs in the other as well.
InstallerPage *InstallerWizard::createNdaPage()
{
    InstallerPage *page = makePage(tr("Non-Disclosure Agreement"));
    auto *layout = new QVBoxLayout(page);
    ndaView = makeReadOnlyView();
    ndaView->setObjectName(QStringLiteral("ndaView"));
    ndaView->setAccessibleName(page->title());
    layout->addWidget(ndaView, 1);

    const QString address = makerSiteUrl() + QStringLiteral("/tessaline/nda.html");
    auto *agreeBox = new QGroupBox;
    auto *agreeLayout = new QVBoxLayout(agreeBox);
    agreeLayout->addWidget(
        makeLabel(tr("I hereby agree to be bound by the terms and conditions in the Non-Disclosure Agreement displayed "
                     "above and the terms and conditions in the current Non-Disclosure Agreement at ")
                      + link(address, address) + tr(", which supersedes the Non-Disclosure Agreement displayed above."),
                  WordWrap | OpensLinks));
    ndaAgreeCheckBox = new QCheckBox(tr("I agree"));
    ndaAgreeCheckBox->setObjectName(QStringLiteral("ndaAgreeCheckBox"));
    agreeLayout->addWidget(ndaAgreeCheckBox);
    layout->addWidget(agreeBox);

    page->setCommitPage(true);
    return page;
}

InstallerPage *InstallerWizard::createPreparingSelectionPage()
{
    InstallerPage *page = makePage();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(
        makeLabel(tr("Preparing installer package selection from internet server repositories..."), WordWrap));
    selectionProgressBar = new QProgressBar;
    selectionProgressBar->setObjectName(QStringLiteral("selectionProgressBar"));
    selectionProgressBar->setRange(0, 2);
    selectionProgressBar->setValue(1);
    layout->addWidget(selectionProgressBar);

    // Entering the page starts the manifest download, and the forward button stays disabled until
    // the page is set complete.
    page->setIsComplete(false);
    page->setCommitPage(true);
    // Kept so that code outside this builder can complete the page.
    preparingSelectionPage = page;
    return page;
}

InstallerPage *InstallerWizard::createSelectVersionPage()
{
    InstallerPage *page = makePage(tr("Select Version"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(makeLabel(tr("Please select the desired version of ") + productName
                                    + tr(" you wish to install.  The currently selected package is the lastest "
                                         "available version."),
                                WordWrap));
    versionComboBox = new QComboBox;
    versionComboBox->setObjectName(QStringLiteral("versionComboBox"));
    // In Qt 5 the signal exists for an int and for a string, and qOverload picks the index. The
    // connection must be in place before the list is filled, because fillVersionList() relies on
    // it to describe the first item.
    connect(versionComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &InstallerWizard::_updatePackageSelection);
    layout->addWidget(versionComboBox);
    // The text for an empty list: with no package offered no item becomes current, and nothing
    // replaces it.
    packageDescriptionLabel
        = makeLabel(tr("No ") + productName + tr(" versions are available online at this time."), Plain);
    packageDescriptionLabel->setObjectName(QStringLiteral("packageDescriptionLabel"));
    layout->addWidget(packageDescriptionLabel);

    page->setCommitPage(true);
    return page;
}

InstallerPage *InstallerWizard::createDownloadingPage()
{
    InstallerPage *page = makePage(tr("Downloading ") + productName + tr("..."));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(makeLabel(tr("Downloading product components"), Plain));

    auto *stageBox = new QGroupBox(tr("Components:"));
    auto *stageLayout = new QVBoxLayout(stageBox);
    stageProgressBar = new QProgressBar;
    stageProgressBar->setObjectName(QStringLiteral("stageProgressBar"));
    // Matches the total of 4 stages passed to _updateProgress() at the end of this builder.
    stageProgressBar->setRange(0, 4);
    stageProgressBar->setValue(0);
    stageLabel = makeLabel(tr("(Unknown)"), Plain);
    stageLabel->setObjectName(QStringLiteral("stageLabel"));
    stageLayout->addWidget(stageProgressBar);
    stageLayout->addWidget(stageLabel);
    layout->addWidget(stageBox);

    auto *byteBox = new QGroupBox(tr("Progress:"));
    auto *byteLayout = new QVBoxLayout(byteBox);
    byteProgressBar = new QProgressBar;
    byteProgressBar->setObjectName(QStringLiteral("byteProgressBar"));
    // A progress bar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage, which suits a size not yet known.
    byteProgressBar->setRange(0, 0);
    byteProgressBar->setValue(0);
    byteLabel = makeLabel(tr("(Unknown)"), Plain);
    byteLabel->setObjectName(QStringLiteral("byteLabel"));
    byteLayout->addWidget(byteProgressBar);
    byteLayout->addWidget(byteLabel);
    layout->addWidget(byteBox);

    page->setIsComplete(false);
    page->setCommitPage(true);
    downloadingPage = page;
    // Reports stage 0 of 4 and 0 of 0 bytes. The call comes last, when both bars, both labels and
    // downloadingPage have been set.
    _updateProgress(0, 4, 0, 0);
    return page;
}

InstallerPage *InstallerWizard::createInstallingPage()
{
    InstallerPage *page = makePage(tr("Installing ") + productName + tr("..."));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(makeLabel(tr("Installing ") + productName + tr(".  This can take several minutes."), Plain));
    // An empty label that leaves a blank line above the log box.
    layout->addWidget(makeLabel(QString(), Plain));

    auto *logBox = new QGroupBox;
    auto *logLayout = new QVBoxLayout(logBox);
    installationLogView = makeReadOnlyView();
    installationLogView->setObjectName(QStringLiteral("installationLogView"));
    installationLogView->setAccessibleName(page->title());
    // The log starts out of sight; the details button below is there to show and hide it.
    installationLogView->hide();
    // The display needs the view made just above, and it works on the installationLog member
    // itself rather than on a text of its own.
    installationLogDisplay = std::make_unique<LogView>(installationLogView, installationLog);
    logLayout->addWidget(installationLogView, 1);
    installationResultLabel = makeLabel(tr("Installation completed"), Plain);
    installationResultLabel->setObjectName(QStringLiteral("installationResultLabel"));
    // The label already has the wording for a completed run, so it must stay hidden while nothing
    // has run.
    installationResultLabel->hide();
    logLayout->addWidget(installationResultLabel);
    auto *detailsButton = new QPushButton(tr("Show / hide details"));
    detailsButton->setObjectName(QStringLiteral("showHideDetailsButton"));
    connect(detailsButton, &QPushButton::pressed, this, &InstallerWizard::_hideShowInstallLogClicked);
    logLayout->addWidget(detailsButton);
    layout->addWidget(logBox);

    // Entering the page calls prepareInstallation(); until the page is set complete the user
    // cannot move on.
    page->setIsComplete(false);
    page->setCommitPage(true);
    installingPage = page;
    return page;
}

InstallerPage *InstallerWizard::createFinishedPage()
{
    // The title is fixed when the page is built, normally well before any run, so it cannot depend
    // on how the run ends.
    InstallerPage *page = makePage(productName + tr(" installed."));
    auto *layout = new QVBoxLayout(page);
    // Left empty because the outcome is not known yet; entering the page calls
    // showInstallationOutcome().
    finalMessageLabel = makeLabel(QString(), WordWrap);
    finalMessageLabel->setObjectName(QStringLiteral("finalMessageLabel"));
    layout->addWidget(finalMessageLabel);
    restartCheckBox = new QCheckBox(tr("Restart the system when the Done button is pressed."));
    restartCheckBox->setObjectName(QStringLiteral("restartCheckBox"));
    // Checked from the start, so a user who does not want the restart has to clear it.
    restartCheckBox->setChecked(true);
    layout->addWidget(restartCheckBox);
    return page;
}
