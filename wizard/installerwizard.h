#pragma once

#include "app/startupstate.h"
#include "data/component.h"
#include "data/packagerecord.h"
#include "install/rootfolder.h"
#include "platform/systemactions.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWizard>

#include <memory>
#include <optional>

class DownloadSeries;
class FileDigests;
class InstallerPage;
class LogMonitor;
class LogView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QSpinBox;
class QTemporaryFile;
class QTextEdit;
class QTimer;
class RunFolder;
struct InstallationInputs;
enum class RunOutcome;
enum class SignatureFile;

// The installer's only window. The frame and the page flow live in
// installerwizard.cpp, the page builders in pagebuilders.cpp; the work done on
// entering the network pages is in net/, that of the installation pages in install/.
class InstallerWizard : public QWizard
{
    Q_OBJECT

public:
    explicit InstallerWizard(const StartupState &startup, QWidget *parent = nullptr);
    ~InstallerWizard() override;

    QString productDisplayName() const;

    // The page registered under iId, built first if it is not yet: only the
    // welcome page is built with the window, the others once it is painted
    // or when first needed. Hides QWizard::page, which sees built pages only.
    QWizardPage *page(int iId);

    // Read-only views of the run's state, for the application and its tests.
    bool isOfflineInstallation() const { return offlineInstallation; }
    bool keepsConfiguration() const { return keepConfiguration; }
    const PackageList &offeredPackages() const { return availablePackages; }
    const PackageRecord &chosenPackage() const { return selectedPackage; }

    // The privileged run has started, and it has not yet ended or its log
    // has not yet been read to its end. It goes on after the window has
    // closed; the application waits for installationEnded().
    bool isInstallationRunning() const { return installationRunner; }

signals:
    // A failure message was dismissed: the application is to end.
    void quitRequested();
    // The privileged run has ended, and the log has been followed to its end.
    void installationEnded();

protected:
    void done(int result) override;
    bool validateCurrentPage() override;
    int nextId() const override;
    void initializePage(int iId) override;
    void cleanupPage(int iId) override;
    void paintEvent(QPaintEvent *iEvent) override;
    virtual void _paintVersionInfo();

protected slots:
    void _doOnlineInstallButtonClicked();
    void _doOfflineInstallButtonClicked();
    void _updatePackageSelection(int iId);
    void _updateProgress(int iCurrentStage, int iTotalStages, qint64 iReceivedBytes, qint64 iTotalBytes);

    // Online road (net/).
    void _eulaDownloadFinished(QNetworkReply *iReply);
    void _ndaDownloadFinished(QNetworkReply *iReply);
    void _processMetaData(const QByteArray &iMetaData);
    void _downloadMetaFinished(QNetworkReply *iReply);
    void _downloadProgress(qint64 iReceivedBytes, qint64 iTotalBytes);
    // The component has already been streamed to its file: record it, then
    // request the next one.
    void _processPackageComponent();
    void _downloadPackageComponent(QNetworkReply *iReply);
    void _downloadSignatureFinished(QNetworkReply *iReply);
    void _eulaSignatureFinished(QNetworkReply *iReply);
    void _ndaSignatureFinished(QNetworkReply *iReply);

public:
    // The repository this wizard reads; the built-in address unless a test
    // points it elsewhere.
    void setRepositoryBaseUrl(const QString &iBaseUrl) { repositoryBaseUrl = iBaseUrl; }
    // The maker's public keys (base64), one of which must have signed the
    // repository; the built-in ones unless a test sets others. None: nothing
    // checked.
    void setRepositoryPublicKeys(const QStringList &iPublicKeys) { repositoryPublicKeys = iPublicKeys; }
    // How long a download may receive nothing before it has failed; tests
    // shorten it. Applies to the downloads started afterwards.
    void setTransferTimeout(int iMilliseconds) { transferTimeout = iMilliseconds; }
    // The least a download must move a second, counted over each window of
    // the time-out, before it has failed; tests change it. Applies to the
    // downloads started afterwards.
    void setMinimumTransferRate(int iBytesPerSecond) { minimumTransferRate = iBytesPerSecond; }
    // Path of the file holding a downloaded component; empty when there is none.
    QString componentFilePath(Component iComponent) const;

    // The platform's requests (privileged run, restart), created by the
    // application or recorded by a test. Required before a run; the wizard
    // does not take ownership.
    void setSystemActions(SystemActions *iActions) { systemActions = iActions; }
    // Where root makes its folder of the run, and whom that folder and every
    // folder above it must belong to; root's own system folder unless a test
    // points it into a folder of its own.
    void setRootFolderParent(const QString &iParent, uid_t iOwner)
    {
        rootFolder.parent = iParent;
        rootFolder.parentOwner = iOwner;
    }
    // Whose run it is: the user who may read root's log besides root, and the
    // process whose end lets root's folder go; this process and its user
    // unless a test plays them with others.
    void setRunOwner(uid_t iLogReader, qint64 iInstaller)
    {
        rootFolder.logReader = iLogReader;
        rootFolder.installer = iInstaller;
    }

protected slots:
    // Installation run (install/).
    void _doInstall();
    void _flushInstallationLog();
    void _hideShowInstallLogClicked();
    void _installationRunnerEnded(PrivilegedRun::End iEnd);

private:
    // Builds and registers a page unless it is there already; the others in
    // their order.
    void buildPage(int iId);
    void buildRemainingPages();
    struct PageBuilder
    {
        int id;
        InstallerPage *(InstallerWizard::*build)();
    };
    static const PageBuilder pageBuilders[];

    // Page builders (pagebuilders.cpp).
    InstallerPage *createWelcomePage();
    InstallerPage *createSourcePage();
    InstallerPage *createProxyPage();
    InstallerPage *createPreparingPage();
    InstallerPage *createEulaPage();
    InstallerPage *createNdaPage();
    InstallerPage *createPreparingSelectionPage();
    InstallerPage *createSelectVersionPage();
    InstallerPage *createDownloadingPage();
    InstallerPage *createInstallingPage();
    InstallerPage *createFinishedPage();

    // Shows a critical box with no parent, then asks the application to end.
    void failAndQuit(const QString &title, const QString &text);

    void askWhetherToEraseExistingFiles();
    void fillVersionList();
    void commitSelectedPackage();

    // Page-entry and page-leaving work of the online road (net/).
    bool checkProxySettings();
    void startAgreementDownloads();
    void startManifestDownload();
    void startComponentDownloads();
    static QString builtInRepositoryBaseUrl();
    void replaceManager(QNetworkAccessManager *&manager);
    DownloadSeries *newSeries(QPointer<DownloadSeries> InstallerWizard::*current, QNetworkAccessManager *manager,
                              void (InstallerWizard::*handler)(QNetworkReply *), QIODevice *sink = nullptr);
    void releaseManager(QNetworkAccessManager *&manager);
    void startSignatureDownload(SignatureFile file);
    static QStringList builtInRepositoryPublicKeys();
    static int builtInTransferTimeout();
    static int builtInMinimumTransferRate();
    // What the work on one agreement document touches.
    enum class Agreement { Eula, Nda };
    struct AgreementParts
    {
        QString &text;
        bool &received;
        bool otherReceived;
        QNetworkAccessManager *manager;
        QPointer<DownloadSeries> &download;
        QPointer<DownloadSeries> InstallerWizard::*signatureDownload;
        QByteArray &unverified;
        SignatureFile &signatureFile; // the one being fetched
        void (InstallerWizard::*signatureHandler)(QNetworkReply *);
        QString fileName;
    };
    AgreementParts agreementParts(Agreement agreement);
    void agreementFinished(Agreement agreement);
    void startAgreementSignatureDownload(Agreement agreement, SignatureFile file);
    void agreementSignatureFinished(Agreement agreement);
    void agreementDone(Agreement agreement);
    static QTemporaryFile *InstallerWizard::*componentFileMember(Component component);
    void requestComponent(Component component);

    // Page-entry work of the installation pages (install/).
    SystemActions &requiredSystemActions() const;
    // Makes the run's private folder once; on failure tells the user (with the
    // given message when it cannot be created) and quits.
    [[nodiscard]] bool makeRunFolder(const QString &failureTitle, const QString &failureText);
    QTemporaryFile *createRunFile(const QString &name);
    void prepareInstallation();
    // Opens the offline payload's files where no other user can change them and
    // starts their digests; otherwise tells the user why and quits.
    [[nodiscard]] bool startPayloadDigests();
    void showInstallationOutcome();
    // The run has ended: the installing page shows how and lets the user on.
    void showRunEnd();
    InstallationInputs installationInputs() const;
    RunOutcome installationOutcome() const;
    void requestRestart();
    void showRefusedAuthorisation();
    void showEndWithoutMarker(PrivilegedRun::End iEnd);
    // The run's process has ended and its log has been read to its end.
    void endRun();

    // The run's state.
    QString releaseLabel;
    QString productName;
    bool offlineInstallation = true;
    QString installScriptPath;
    QString uninstallScriptPath;
    QString upgradeScriptPath;
    QString payloadArchivePath;
    QString payloadHash;
    QString offlineManifestPath;
    PackageRecord offlineManifest;
    bool offlinePayloadAvailable = false;
    bool existingInstallation = false;
    bool keepConfiguration = false;
    PackageList availablePackages;
    bool installationFinished = false;
    bool installationAborted = false;
    InstallerPage *sourcePage = nullptr;
    QString ndaText;
    QString eulaText;
    PackageRecord selectedPackage;

    // Widgets that other parts of the wizard read or change after the build.
    QGroupBox *proxyGroupBox = nullptr;
    QLineEdit *proxyUserEdit = nullptr;
    QLineEdit *proxyPasswordEdit = nullptr;
    QLineEdit *proxyAddressEdit = nullptr;
    QSpinBox *proxyPortSpinBox = nullptr;
    QComboBox *proxyTypeComboBox = nullptr;
    QProgressBar *preparingProgressBar = nullptr;
    QTextEdit *eulaView = nullptr;
    QCheckBox *eulaAgreeCheckBox = nullptr;
    QTextEdit *ndaView = nullptr;
    QCheckBox *ndaAgreeCheckBox = nullptr;
    InstallerPage *preparingSelectionPage = nullptr;
    QProgressBar *selectionProgressBar = nullptr;
    QComboBox *versionComboBox = nullptr;
    QLabel *packageDescriptionLabel = nullptr;
    InstallerPage *downloadingPage = nullptr;
    QProgressBar *stageProgressBar = nullptr;
    QLabel *stageLabel = nullptr;
    QProgressBar *byteProgressBar = nullptr;
    QLabel *byteLabel = nullptr;
    InstallerPage *installingPage = nullptr;
    QTextEdit *installationLogView = nullptr;
    QLabel *installationResultLabel = nullptr;
    QLabel *finalMessageLabel = nullptr;
    QCheckBox *restartCheckBox = nullptr;

    // Online road state (net/).
    QString repositoryBaseUrl = builtInRepositoryBaseUrl();
    bool eulaReceived = false;
    bool ndaReceived = false;
    QNetworkAccessManager *eulaManager = nullptr;
    QNetworkAccessManager *ndaManager = nullptr;
    QNetworkAccessManager *metaDataManager = nullptr;
    QPointer<DownloadSeries> eulaDownload; // goes with its manager
    QPointer<DownloadSeries> ndaDownload; // goes with its manager
    QPointer<DownloadSeries> metaDataDownload; // goes with its manager
    int downloadStage = 0;
    bool installPending = false;
    bool uninstallPending = false;
    bool upgradePending = false;
    QTemporaryFile *archiveFile = nullptr;
    QTemporaryFile *installScriptFile = nullptr;
    QTemporaryFile *uninstallScriptFile = nullptr;
    QTemporaryFile *upgradeScriptFile = nullptr;
    QNetworkAccessManager *componentManager = nullptr;
    QPointer<DownloadSeries> componentDownload; // goes with its manager

    // Signed repository and transfer time-out (net/).
    QStringList repositoryPublicKeys = builtInRepositoryPublicKeys();
    int transferTimeout = builtInTransferTimeout();
    int minimumTransferRate = builtInMinimumTransferRate();
    QNetworkAccessManager *signatureManager = nullptr;
    QPointer<DownloadSeries> signatureDownload; // goes with its manager
    QByteArray unverifiedManifest;
    QPointer<DownloadSeries> eulaSignatureDownload; // goes with its manager
    QPointer<DownloadSeries> ndaSignatureDownload; // goes with its manager
    QByteArray unverifiedEula;
    QByteArray unverifiedNda;
    // Which signature file of each is being fetched: each fetch sets its own.
    SignatureFile manifestSignatureFile {};
    SignatureFile eulaSignatureFile {};
    SignatureFile ndaSignatureFile {};

    // Installation run state (install/).
    SystemActions *systemActions = nullptr;
    bool installationPrepared = false;
    std::unique_ptr<RunFolder> runFolder;
    PrivilegedRun *installationRunner = nullptr; // until the run has ended and its log was read
    std::optional<PrivilegedRun::End> installationRunnerEnd; // once the run's process has ended
    RootFolder rootFolder;
    // The SHA-256 and size of the downloaded components and the meta data file
    // by path, taken on the way; the offline payload's come from payloadDigests.
    QHash<QString, AuthorisedFile> authorisedInputs;
    FileDigests *payloadDigests = nullptr;
    // Each offline payload file as start-up found it, and as it was checked and
    // read: links resolved; empty when it was not there or the run needs it not.
    QHash<QString, QString> checkedPayloadPaths;
    QString installationLogPath;
    QTemporaryFile *packageMetaDataFile = nullptr;
    QTimer *installationLogTimer = nullptr;
    // The log's end that the view keeps (not the whole log, which only the
    // copies and the raw log hold): the view changes it, and is declared
    // after it, so that it goes first.
    QString installationLog;
    std::unique_ptr<LogView> installationLogDisplay;
    std::unique_ptr<LogMonitor> installationLogMonitor;
    bool authorisationRefused = false;
    bool restartAfterRun = false; // decided at the close, while the run went on
};
