// The online road's work on entering and leaving the network pages.
#include "wizard/installerwizard.h"

#include "common/buildsettings.h"
#include "common/outsidetext.h"
#include "data/componentdigest.h"
#include "data/manifest.h"
#include "data/manifestexpiry.h"
#include "data/product.h"
#include "downloadprogress.h"
#include "downloadseries.h"
#include "proxyform.h"
#include "replyrule.h"
#include "repositoryaddress.h"
#include "signaturefiles.h"
#include "wizard/installerpage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryFile>

#include <algorithm>
#include <limits>

static QString manifestFailureText()
{
    return InstallerWizard::tr(
        "Failed to download the package manifests. Please try again or contact technical support.");
}

static QString invalidResponseText()
{
    return InstallerWizard::tr(
        "Invalid Server Response. There is a problem with the remote product install server or repository.");
}

static QString componentFailureText()
{
    return InstallerWizard::tr(
        "Failed to download a package component. Please try again or contact technical support.");
}

QString InstallerWizard::builtInRepositoryBaseUrl()
{
    return defaultRepositoryBaseUrl();
}

QStringList InstallerWizard::builtInRepositoryPublicKeys()
{
    return defaultRepositoryPublicKeys();
}

int InstallerWizard::builtInTransferTimeout()
{
    return defaultTransferTimeoutMs;
}

int InstallerWizard::builtInMinimumTransferRate()
{
    return defaultMinimumTransferRate;
}

bool InstallerWizard::checkProxySettings()
{
    ProxyForm form;
    form.enabled = proxyGroupBox->isChecked();
    form.user = proxyUserEdit->text();
    form.password = proxyPasswordEdit->text();
    form.address = proxyAddressEdit->text();
    form.port = proxyPortSpinBox->value();
    form.type = proxyTypeComboBox->currentData(Qt::UserRole).toInt();

    switch (checkProxyForm(form)) {
    case ProxyCheck::KeepCurrent:
        return true;
    case ProxyCheck::MissingValue:
        QMessageBox::critical(
            nullptr, tr("Missing required value"),
            tr("One or more values specified for the proxy service is missing, please correct this or disable "
               "proxy service usage."),
            QMessageBox::Ok);
        return false;
    case ProxyCheck::Apply:
        QNetworkProxy::setApplicationProxy(proxyFromForm(form));
        return true;
    }
    return true;
}

// A manager left from an earlier visit, and its series, go with their late
// replies.
void InstallerWizard::replaceManager(QNetworkAccessManager *&manager)
{
    releaseManager(manager);
    manager = new QNetworkAccessManager(this);
    // A server that goes silent ends the transfer instead of holding the page.
    manager->setTransferTimeout(transferTimeout);
}

// A request series on the manager, held in the member current; the series
// dies with the manager. The handler reads the series from that member, so
// the end goes to it only while the member still holds this series: one that
// a later series has replaced may still end, as long as its manager is there.
DownloadSeries *InstallerWizard::newSeries(QPointer<DownloadSeries> InstallerWizard::*current,
                                           QNetworkAccessManager *manager,
                                           void (InstallerWizard::*handler)(QNetworkReply *), QIODevice *sink)
{
    auto *series = new DownloadSeries(manager, sink);
    series->requireProgress(transferTimeout, qint64(minimumTransferRate) * transferTimeout / 1000);
    this->*current = series;
    connect(series, &DownloadSeries::ended, this, [this, series, current, handler](QNetworkReply *reply) {
        if (this->*current == series)
            (this->*handler)(reply);
    });
    return series;
}

void InstallerWizard::releaseManager(QNetworkAccessManager *&manager)
{
    if (manager) {
        manager->disconnect(this);
        manager->deleteLater();
        manager = nullptr;
    }
}

InstallerWizard::AgreementParts InstallerWizard::agreementParts(Agreement agreement)
{
    if (agreement == Agreement::Eula)
        return { eulaText,
                 eulaReceived,
                 ndaReceived,
                 eulaManager,
                 eulaDownload,
                 &InstallerWizard::eulaSignatureDownload,
                 unverifiedEula,
                 eulaSignatureFile,
                 &InstallerWizard::_eulaSignatureFinished,
                 QStringLiteral("eula.html") };
    return { ndaText,
             ndaReceived,
             eulaReceived,
             ndaManager,
             ndaDownload,
             &InstallerWizard::ndaSignatureDownload,
             unverifiedNda,
             ndaSignatureFile,
             &InstallerWizard::_ndaSignatureFinished,
             QStringLiteral("nda.html") };
}

static QString agreementUrlPath(const QString &fileName)
{
    return Product::version() + QLatin1Char('/') + fileName;
}

void InstallerWizard::startAgreementDownloads()
{
    // Both documents of this visit must arrive before the wizard moves on.
    eulaReceived = false;
    ndaReceived = false;
    replaceManager(eulaManager);
    newSeries(&InstallerWizard::eulaDownload, eulaManager, &InstallerWizard::_eulaDownloadFinished)
        ->start(repositoryFileUrl(repositoryBaseUrl, agreementUrlPath(QStringLiteral("eula.html"))));
    replaceManager(ndaManager);
    newSeries(&InstallerWizard::ndaDownload, ndaManager, &InstallerWizard::_ndaDownloadFinished)
        ->start(repositoryFileUrl(repositoryBaseUrl, agreementUrlPath(QStringLiteral("nda.html"))));
}

// The text before the first zero byte.
static QString agreementText(const QByteArray &body)
{
    const int end = body.indexOf('\0');
    return QString::fromUtf8(end < 0 ? body : body.left(end));
}

void InstallerWizard::agreementFinished(Agreement agreement)
{
    AgreementParts parts = agreementParts(agreement);
    switch (parts.download->outcome()) {
    case DownloadSeries::Succeeded:
        // Markup deeper or longer than the view lays out safely leaves the
        // compiled-in text in place.
        if (const QString downloaded = agreementText(parts.download->body());
            !downloaded.isEmpty() && outsideMarkupFits(downloaded)) {
            if (repositoryPublicKeys.isEmpty()) {
                parts.text = downloaded;
            } else {
                // With a key, only what the maker signed is shown.
                parts.unverified = parts.download->body();
                startAgreementSignatureDownload(agreement, SignatureFile::First);
                return;
            }
        }
        break;
    case DownloadSeries::NetworkFailed:
        // An unreachable server leaves the compiled-in text in place.
        break;
    case DownloadSeries::Pending:
    case DownloadSeries::Refused:
    case DownloadSeries::StorageFailed:
        failAndQuit(tr("Failed to download"),
                    tr("Failed to download a required component. Please try an offline installer."));
        return;
    }
    agreementDone(agreement);
}

void InstallerWizard::startAgreementSignatureDownload(Agreement agreement, SignatureFile file)
{
    AgreementParts parts = agreementParts(agreement);
    parts.signatureFile = file;
    newSeries(parts.signatureDownload, parts.manager, parts.signatureHandler)
        ->start(repositoryFileUrl(repositoryBaseUrl, agreementUrlPath(signatureFileName(parts.fileName, file))));
}

// A signature that is missing, unreadable or not the maker's counts as a
// failed download: the compiled-in text stays.
void InstallerWizard::agreementSignatureFinished(Agreement agreement)
{
    AgreementParts parts = agreementParts(agreement);
    const DownloadSeries *signature = this->*parts.signatureDownload;
    // The signature names the document: one made for the other agreement does not fit.
    const QByteArray signedBytes = agreementSignedBytes(Product::version(), parts.fileName, parts.unverified);
    switch (signatureStep(parts.signatureFile, signature->outcome(), signedBytes, signature->body(),
                          repositoryPublicKeys)) {
    case SignatureStep::Verified:
        parts.text = agreementText(parts.unverified);
        break;
    case SignatureStep::FetchSecond:
        startAgreementSignatureDownload(agreement, SignatureFile::Second);
        return;
    case SignatureStep::Unsigned:
    case SignatureStep::Unreachable:
        break;
    }
    agreementDone(agreement);
}

void InstallerWizard::agreementDone(Agreement agreement)
{
    AgreementParts parts = agreementParts(agreement);
    parts.received = true;
    if (parts.otherReceived)
        next();
}

// The series has read the reply; what it made of it decides.
void InstallerWizard::_eulaDownloadFinished(QNetworkReply *)
{
    agreementFinished(Agreement::Eula);
}

void InstallerWizard::_ndaDownloadFinished(QNetworkReply *)
{
    agreementFinished(Agreement::Nda);
}

void InstallerWizard::_eulaSignatureFinished(QNetworkReply *)
{
    agreementSignatureFinished(Agreement::Eula);
}

void InstallerWizard::_ndaSignatureFinished(QNetworkReply *)
{
    agreementSignatureFinished(Agreement::Nda);
}

void InstallerWizard::startManifestDownload()
{
    // A signature still on its way belongs to an earlier visit's manifest.
    releaseManager(signatureManager);
    replaceManager(metaDataManager);
    newSeries(&InstallerWizard::metaDataDownload, metaDataManager, &InstallerWizard::_downloadMetaFinished)
        ->start(repositoryFileUrl(repositoryBaseUrl, QStringLiteral("meta.json")));
}

void InstallerWizard::_downloadMetaFinished(QNetworkReply *)
{
    switch (metaDataDownload->outcome()) {
    case DownloadSeries::Succeeded:
        selectionProgressBar->setValue(2);
        if (repositoryPublicKeys.isEmpty()) {
            _processMetaData(metaDataDownload->body());
        } else {
            unverifiedManifest = metaDataDownload->body();
            startSignatureDownload(SignatureFile::First);
        }
        return;
    case DownloadSeries::Pending:
    case DownloadSeries::Refused:
    case DownloadSeries::NetworkFailed:
    case DownloadSeries::StorageFailed:
        break;
    }
    failAndQuit(tr("Failed to download"), manifestFailureText());
}

// With a key built in, nothing of the manifest is read or shown before its
// signature, made by the maker away from the server, is found to fit it. The
// second signature file goes on the first one's manager.
void InstallerWizard::startSignatureDownload(SignatureFile file)
{
    if (file == SignatureFile::First)
        replaceManager(signatureManager);
    manifestSignatureFile = file;
    newSeries(&InstallerWizard::signatureDownload, signatureManager, &InstallerWizard::_downloadSignatureFinished)
        ->start(repositoryFileUrl(repositoryBaseUrl, signatureFileName(QStringLiteral("meta.json"), file)));
}

void InstallerWizard::_downloadSignatureFinished(QNetworkReply *)
{
    switch (signatureStep(manifestSignatureFile, signatureDownload->outcome(), unverifiedManifest,
                          signatureDownload->body(), repositoryPublicKeys)) {
    case SignatureStep::Verified: {
        // A mirror may go on serving a superseded manifest, still signed.
        const std::optional<QDateTime> expires = manifestExpiry(unverifiedManifest);
        if (!expires || *expires <= QDateTime::currentDateTimeUtc()) {
            failAndQuit(tr("Failed to download"),
                        tr("The repository's package list has expired. Please try again later or contact "
                           "technical support."));
            return;
        }
        _processMetaData(unverifiedManifest);
        return;
    }
    case SignatureStep::FetchSecond:
        startSignatureDownload(SignatureFile::Second);
        return;
    case SignatureStep::Unsigned:
        // No signature of the maker's beside the manifest: an unsigned or
        // tampered repository.
        break;
    case SignatureStep::Unreachable:
        failAndQuit(tr("Failed to download"), manifestFailureText());
        return;
    }
    failAndQuit(tr("Invalid Server Response"), invalidResponseText());
}

void InstallerWizard::_processMetaData(const QByteArray &iMetaData)
{
    const RepositoryManifest manifest = parseRepositoryManifest(iMetaData);
    availablePackages = manifest.packages;
    if (!manifest.valid) {
        failAndQuit(tr("Invalid Server Response"), invalidResponseText());
        return;
    }
    preparingSelectionPage->setIsComplete(true);
    next();
}

// The one place that maps a component to the member holding its file.
QTemporaryFile *InstallerWizard::*InstallerWizard::componentFileMember(Component component)
{
    switch (component) {
    case Component::Archive:
        return &InstallerWizard::archiveFile;
    case Component::InstallScript:
        return &InstallerWizard::installScriptFile;
    case Component::UninstallScript:
        return &InstallerWizard::uninstallScriptFile;
    case Component::UpgradeScript:
        break;
    }
    return &InstallerWizard::upgradeScriptFile;
}

QString InstallerWizard::componentFilePath(Component iComponent) const
{
    const QTemporaryFile *file = this->*componentFileMember(iComponent);
    return file ? file->fileName() : QString();
}

void InstallerWizard::startComponentDownloads()
{
    replaceManager(componentManager);
    installPending = false;
    uninstallPending = false;
    upgradePending = false;
    downloadStage = 0;

    if (recordText(selectedPackage, QStringLiteral("binary")).isEmpty()) {
        failAndQuit(
            tr("Package corruption"),
            tr("The selected package is corrupted or the download was interrupted. Please restart the installer "
               "and try again or contact technical support for assistance."));
        return;
    }
    // The components go straight into the run's private folder.
    if (!makeRunFolder(tr("Failed to download"), componentFailureText()))
        return;
    const auto wanted = [this](const char *key) { return !recordText(selectedPackage, QLatin1String(key)).isEmpty(); };
    installPending = wanted("install");
    uninstallPending = wanted("uninstall");
    upgradePending = wanted("upgrade");
    requestComponent(Component::Archive);
}

// The body is written to the component's file as it arrives; the file exists
// from the moment the request goes out.
void InstallerWizard::requestComponent(Component component)
{
    downloadStage = int(component);
    const bool verifying = !repositoryPublicKeys.isEmpty();
    // A component that the signed manifest gives no digest and size for
    // could be anything: it is not even fetched.
    const qint64 signedSize = recordSize(selectedPackage, componentKey(component));
    if (verifying && (recordSha256(selectedPackage, componentKey(component)).isEmpty() || signedSize < 0)) {
        failAndQuit(tr("Failed to download"), componentFailureText());
        return;
    }
    QTemporaryFile *&file = this->*componentFileMember(component);
    file = createRunFile(componentKey(component));
    if (!file->open()) {
        failAndQuit(tr("Failed to download"), componentFailureText());
        return;
    }
    if (componentDownload)
        componentDownload->deleteLater();
    DownloadSeries *series = newSeries(&InstallerWizard::componentDownload, componentManager,
                                       &InstallerWizard::_downloadPackageComponent, file);
    // Root runs a copy only when it has this digest.
    series->computeSha256();
    // An endless body must not fill the disk before its digest is known.
    if (verifying)
        series->limitBodySize(signedSize);
    QNetworkReply *reply
        = series->start(repositoryFileUrl(repositoryBaseUrl, recordText(selectedPackage, componentKey(component))));
    connect(reply, &QNetworkReply::downloadProgress, this, &InstallerWizard::_downloadProgress);
}

void InstallerWizard::_downloadPackageComponent(QNetworkReply *)
{
    switch (componentDownload->outcome()) {
    case DownloadSeries::Succeeded:
        // What runs as root must be exactly what the maker signed.
        if (repositoryPublicKeys.isEmpty()
            || componentMatchesRecord(selectedPackage, componentKey(Component(downloadStage)),
                                      componentDownload->sha256Hex())) {
            _processPackageComponent();
            return;
        }
        break;
    case DownloadSeries::Pending:
    case DownloadSeries::Refused:
    case DownloadSeries::NetworkFailed:
    case DownloadSeries::StorageFailed:
        break;
    }
    failAndQuit(tr("Failed to download"), componentFailureText());
}

void InstallerWizard::_processPackageComponent()
{
    if (downloadStage < 0 || downloadStage >= componentCount) {
        failAndQuit(tr("Internal error"),
                    tr("There was an internal error while download the package components. Please restart the "
                       "installer and try again or contact technical support for assistance."));
        return;
    }
    const Component done = Component(downloadStage);
    // Root copies no more of it than this size: the signed one, or the bytes
    // that streamed in.
    const qint64 signedSize = recordSize(selectedPackage, componentKey(done));
    authorisedInputs.insert(componentFilePath(done),
                            { componentDownload->sha256Hex(),
                              repositoryPublicKeys.isEmpty() ? componentDownload->bodySize() : signedSize });
    if (done == Component::InstallScript)
        installPending = false;
    else if (done == Component::UninstallScript)
        uninstallPending = false;
    else if (done == Component::UpgradeScript)
        upgradePending = false;
    (this->*componentFileMember(done))->close();

    if (installPending)
        requestComponent(Component::InstallScript);
    else if (uninstallPending)
        requestComponent(Component::UninstallScript);
    else if (upgradePending)
        requestComponent(Component::UpgradeScript);
    else {
        downloadingPage->setIsComplete(true);
        next();
    }
}

void InstallerWizard::_downloadProgress(qint64 iReceivedBytes, qint64 iTotalBytes)
{
    _updateProgress(downloadStage, componentCount, iReceivedBytes, iTotalBytes);
}

static int clampedToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void InstallerWizard::_updateProgress(int iCurrentStage, int iTotalStages, qint64 iReceivedBytes, qint64 iTotalBytes)
{
    stageProgressBar->setMaximum(iTotalStages);
    stageProgressBar->setValue(iCurrentStage);
    stageLabel->setText(stageProgressText(iCurrentStage, iTotalStages));
    byteProgressBar->setMaximum(clampedToInt(iTotalBytes));
    byteProgressBar->setValue(clampedToInt(iReceivedBytes));
    byteLabel->setText(byteProgressText(iReceivedBytes, iTotalBytes));
}
