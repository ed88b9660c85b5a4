// The installation pages' work: preparing and starting the run, following its
// log, and the outcome on the final page.
#include "wizard/installerwizard.h"

#include "data/packagemetadata.h"
#include "install/installationlog.h"
#include "install/installationoutcome.h"
#include "install/installationscript.h"
#include "install/logfiles.h"
#include "install/logview.h"
#include "install/processreaper.h"
#include "install/systemactions.h"
#include "wizard/installerpage.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

#include <unistd.h>

static const QFileDevice::Permissions scriptPermissions =
    QFileDevice::ReadUser | QFileDevice::ExeUser | QFileDevice::ReadOther | QFileDevice::ExeOther;

InstallerWizard::~InstallerWizard() = default;

void InstallerWizard::initInstallationRun()
{
    posixSystemActions = std::make_unique<PosixSystemActions>();
    systemActions = posixSystemActions.get();
    installationLogDisplay = std::make_unique<LogView>(installationLogView);
}

void InstallerWizard::prepareInstallation()
{
    // The run is started once; coming back to the page must not start another.
    if (installationPrepared)
        return;
    installationPrepared = true;

    if (!offlineInstallation) {
        for (QTemporaryFile *script : { installScriptFile, upgradeScriptFile, uninstallScriptFile }) {
            if (script)
                script->setPermissions(scriptPermissions);
        }
        const QByteArray metaData = packageMetaDataText(selectedPackage);
        if (!metaData.isEmpty()) {
            packageMetaDataFile = new QTemporaryFile(this);
            // A file cut short would describe another package than the one chosen.
            if (!packageMetaDataFile->open() || packageMetaDataFile->write(metaData) != metaData.size()
                || !packageMetaDataFile->flush()) {
                failAndQuit(tr("Failed!"), tr("Failed to store the package meta data to the storage device."));
                return;
            }
            packageMetaDataFile->close();
        }
    }
    QTimer::singleShot(3000, this, &InstallerWizard::_doInstall);
}

InstallationInputs InstallerWizard::installationInputs() const
{
    InstallationInputs inputs;
    inputs.existingInstallation = existingInstallation;
    inputs.keepConfiguration = keepConfiguration;
    if (offlineInstallation) {
        inputs.installScript = installScriptPath;
        inputs.archive = payloadArchivePath;
        inputs.hash = payloadHash.isEmpty() ? QStringLiteral("0") : payloadHash;
        inputs.metaDataFile = offlineManifestPath;
        inputs.uninstallScript = uninstallScriptPath;
        inputs.upgradeScript = upgradeScriptPath;
    } else {
        inputs.installScript = componentFilePath(1);
        inputs.archive = componentFilePath(0);
        inputs.hash = recordHashText(selectedPackage);
        inputs.metaDataFile = packageMetaDataFile ? packageMetaDataFile->fileName() : QString();
        inputs.uninstallScript = componentFilePath(2);
        inputs.upgradeScript = componentFilePath(3);
    }
    return inputs;
}

void InstallerWizard::_doInstall()
{
    const QString temporaryFileFailure = tr("Failed to create installation temporary file (%1).").arg(931);
    installationLogPath = rawLogPathFor(::getpid());
    if (!createRawLog(installationLogPath)) {
        failAndQuit(tr("Failed!"), temporaryFileFailure);
        return;
    }

    const InstallationInputs inputs = installationInputs();
    // Without these there is nothing to install, and bash would be asked to run
    // an empty command as root.
    if (inputs.installScript.isEmpty() || inputs.archive.isEmpty()) {
        failAndQuit(tr("Failed!"), tr("The chosen package has no installation script or no archive."));
        return;
    }

    // A script cut short could run a different command as root: any failed
    // write stops the installation.
    const QByteArray script = installationScriptText(installationCommands(inputs), installationLogPath);
    installationScript = new QTemporaryFile(this);
    if (!installationScript->open() || installationScript->write(script) != script.size()
        || !installationScript->flush()) {
        failAndQuit(tr("Failed!"), temporaryFileFailure);
        return;
    }
    installationScript->close();
    installationScript->setPermissions(scriptPermissions);

    pid_t processId = 0;
    if (!systemActions->runWithAdministratorPrivileges(singleQuotedForShell(installationScript->fileName()),
                                                       processId)) {
        failAndQuit(tr("Failed!"), tr("Failed to start the install support program(s)."));
        return;
    }
    auto *reaper = new ProcessReaper(processId, this);
    connect(reaper, &ProcessReaper::ended, this, &InstallerWizard::_installationRunnerEnded);

    installationLogTimer = new QTimer(this);
    installationLogTimer->setInterval(1000);
    connect(installationLogTimer, &QTimer::timeout, this, &InstallerWizard::_flushInstallationLog);
    installationLogTimer->start(1000);
}

void InstallerWizard::_flushInstallationLog()
{
    QByteArray raw;
    QFile rawLog(installationLogPath);
    if (rawLog.open(QIODevice::ReadOnly))
        raw = rawLog.readAll();
    rawLog.close();

    const bool archiveGone = !offlineInstallation && archiveFile && !QFileInfo::exists(archiveFile->fileName());
    const LogTick tick = nextLogTick(installationLog, raw, archiveGone);
    installationLog = tick.log;
    if (tick.end == RunEnd::Finished)
        installationFinished = true;
    else if (tick.end == RunEnd::Aborted)
        installationAborted = true;

    if (tick.display) {
        installationLogDisplay->show(installationLog);
        writeLogCopy(QStringLiteral("/tmp/installer.log"), installationLog.toUtf8());
        writeLogCopy(QStringLiteral("/tmp/installer.html"), logPageText(installationLog).toUtf8());
    }
    if (installationAborted)
        installationResultLabel->setText(tr("Installation failed!"));
    if (installationFinished || installationAborted) {
        installationLogTimer->stop();
        installingPage->setIsComplete(true);
        installationResultLabel->show();
    }
}

void InstallerWizard::_installationRunnerEnded(int iExitStatus)
{
    // pkexec ends with these when the authorisation was refused or dismissed;
    // the script then never ran and the log will stay empty for ever.
    if (installationFinished || installationAborted || !isRefusedAuthorisationStatus(iExitStatus)
        || QFileInfo(installationLogPath).size() != 0)
        return;
    authorisationRefused = true;
    installationLogTimer->stop();
    installationResultLabel->setText(tr("Installation failed!"));
    installationResultLabel->show();
    installingPage->setIsComplete(true);
    QMessageBox::critical(nullptr, tr("Failed!"), refusedAuthorisationText());
}

void InstallerWizard::_hideShowInstallLogClicked()
{
    installationLogView->setVisible(!installationLogView->isVisible());
}

RunOutcome InstallerWizard::installationOutcome() const
{
    RunOutcome outcome;
    outcome.finished = installationFinished;
    outcome.aborted = installationAborted;
    outcome.refused = authorisationRefused;
    return outcome;
}

void InstallerWizard::showInstallationOutcome()
{
    finalMessageLabel->setText(outcomeMessage(installationOutcome()));
}

void InstallerWizard::done(int result)
{
    if (restartRequested(installationOutcome(), restartCheckBox->isChecked())) {
        pid_t processId = 0;
        systemActions->requestSystemRestart(processId);
    }
    QWizard::done(result);
}
