// The installation pages' work: preparing and starting the run, following its
// log, and the outcome on the final page.
#include "wizard/installerwizard.h"

#include "data/packagemetadata.h"
#include "install/installationlog.h"
#include "install/installationoutcome.h"
#include "install/installationscript.h"
#include "install/logfiles.h"
#include "install/logmonitor.h"
#include "install/logview.h"
#include "install/runfolder.h"
#include "platform/systemactions.h"
#include "wizard/installerpage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

// Root runs the scripts whatever their mode; no one else needs to read them.
static const QFileDevice::Permissions scriptPermissions = QFileDevice::ReadUser | QFileDevice::ExeUser;

static QString temporaryFileFailureText()
{
    return InstallerWizard::tr("Failed to create installation temporary file (%1).").arg(931);
}

// QTemporaryFile::close() keeps the descriptor, open for writing, until the
// object goes, and Linux will not execute a file that is open for writing
// (ETXTBSY). The descriptor is traded for a read-only one of the same file,
// which the object still closes and removes in the end.
[[nodiscard]] static bool dropWriteAccess(QTemporaryFile *file)
{
    if (!file->isOpen() && !file->open())
        return false;
    const int readOnly = ::open(QFile::encodeName(file->fileName()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool swapped
        = readOnly >= 0 && ::dup2(readOnly, file->handle()) >= 0 && ::fcntl(file->handle(), F_SETFD, FD_CLOEXEC) == 0;
    if (readOnly >= 0)
        ::close(readOnly);
    file->close();
    return swapped;
}

InstallerWizard::~InstallerWizard()
{
    // A run still going reads its folder after this window has gone.
    if (runFolder && installationRunner)
        runFolder->keep();
}

// The wizard has no platform layer of its own: without one handed in, nothing
// may run, least of all the real system's.
SystemActions &InstallerWizard::requiredSystemActions() const
{
    if (!systemActions)
        qFatal("InstallerWizard: no SystemActions handed in (setSystemActions)");
    return *systemActions;
}

bool InstallerWizard::makeRunFolder(const QString &failureTitle, const QString &failureText)
{
    if (runFolder)
        return true;
    RunFolder::Failure failure = RunFolder::None;
    const QStringList candidates = RunFolder::defaultCandidates();
    runFolder = RunFolder::create(candidates, failure);
    if (failure == RunFolder::NoExecution)
        failAndQuit(tr("Failed!"),
                    tr("The installation cannot run: the temporary folders (%1) are on file systems that do not "
                       "allow running programs. Set TMPDIR to a folder that does and start the installer again.")
                        .arg(candidates.join(QLatin1String(", "))));
    else if (failure == RunFolder::CannotCreate)
        failAndQuit(failureTitle, failureText);
    return failure == RunFolder::None;
}

// A file of the run, kept on disk until the run folder goes.
QTemporaryFile *InstallerWizard::createRunFile(const QString &name)
{
    auto *file = new QTemporaryFile(runFolder->fileTemplate(name), this);
    file->setAutoRemove(false);
    return file;
}

void InstallerWizard::prepareInstallation()
{
    // The run is started once; coming back to the page must not start another.
    if (installationPrepared)
        return;
    installationPrepared = true;

    if (!offlineInstallation) {
        for (QTemporaryFile *script : { installScriptFile, upgradeScriptFile, uninstallScriptFile }) {
            // A script still open for writing could not be run.
            if (script && (!script->setPermissions(scriptPermissions) || !dropWriteAccess(script))) {
                failAndQuit(tr("Failed!"), temporaryFileFailureText());
                return;
            }
        }
        const QByteArray metaData = packageMetaDataText(selectedPackage);
        if (!metaData.isEmpty()) {
            if (!makeRunFolder(tr("Failed!"), tr("Failed to store the package meta data to the storage device.")))
                return;
            packageMetaDataFile = createRunFile(QStringLiteral("meta.json"));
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
        inputs.installScript = componentFilePath(Component::InstallScript);
        inputs.archive = componentFilePath(Component::Archive);
        inputs.hash = recordHashText(selectedPackage);
        inputs.metaDataFile = packageMetaDataFile ? packageMetaDataFile->fileName() : QString();
        inputs.uninstallScript = componentFilePath(Component::UninstallScript);
        inputs.upgradeScript = componentFilePath(Component::UpgradeScript);
    }
    return inputs;
}

void InstallerWizard::_doInstall()
{
    SystemActions &system = requiredSystemActions();
    const InstallationInputs inputs = installationInputs();
    // Without these there is nothing to install, and bash would be asked to run
    // an empty command as root. Nothing is created before this is known.
    if (inputs.installScript.isEmpty() || inputs.archive.isEmpty()) {
        failAndQuit(tr("Failed!"), tr("The chosen package has no installation script or no archive."));
        return;
    }
    const QString temporaryFileFailure = temporaryFileFailureText();
    if (!makeRunFolder(tr("Failed!"), temporaryFileFailure))
        return;

    installationLogPath = rawLogPath(runFolder->path(), ::getpid());
    if (!createRawLog(installationLogPath)) {
        failAndQuit(tr("Failed!"), temporaryFileFailure);
        return;
    }

    // A script cut short could run a different command as root: any failed
    // write stops the installation.
    const QByteArray script = installationScriptText(installationCommands(inputs), installationLogPath);
    installationScript = createRunFile(QStringLiteral("installation.sh"));
    if (!installationScript->open() || installationScript->write(script) != script.size()
        || !installationScript->flush() || !dropWriteAccess(installationScript)
        || !installationScript->setPermissions(scriptPermissions)) {
        failAndQuit(tr("Failed!"), temporaryFileFailure);
        return;
    }

    installationRunner
        = system.runWithAdministratorPrivileges(singleQuotedForShell(installationScript->fileName()), this);
    if (!installationRunner) {
        failAndQuit(tr("Failed!"), tr("Failed to start the install support program(s)."));
        return;
    }
    connect(installationRunner, &PrivilegedRun::ended, this, &InstallerWizard::_installationRunnerEnded);

    installationLogTimer = new QTimer(this);
    connect(installationLogTimer, &QTimer::timeout, this, &InstallerWizard::_flushInstallationLog);
    installationLogTimer->start(1000);
}

void InstallerWizard::_flushInstallationLog()
{
    const bool archiveGone = !offlineInstallation && archiveFile && !QFileInfo::exists(archiveFile->fileName());
    if (!installationLogMonitor)
        installationLogMonitor = std::make_unique<LogMonitor>(installationLogPath, *installationLogDisplay);
    const LogTick tick = installationLogMonitor->tick(archiveGone);
    if (tick.end == RunEnd::Finished)
        installationFinished = true;
    else if (tick.end == RunEnd::Aborted)
        installationAborted = true;

    if (installationAborted)
        installationResultLabel->setText(tr("Installation failed!"));
    if (installationFinished || installationAborted) {
        installationLogTimer->stop();
        installingPage->setIsComplete(true);
        installationResultLabel->show();
    }
}

void InstallerWizard::_installationRunnerEnded(PrivilegedRun::End iEnd)
{
    installationRunner->deleteLater();
    installationRunner = nullptr;
    // The script never ran, and the log will stay empty for ever.
    if (installationFinished || installationAborted || iEnd == PrivilegedRun::End::Finished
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
    return runOutcome(installationFinished, installationAborted, authorisationRefused);
}

void InstallerWizard::showInstallationOutcome()
{
    finalMessageLabel->setText(outcomeMessage(installationOutcome()));
}

void InstallerWizard::done(int result)
{
    // Closing now would take the run's files from under it, or leave the run
    // without anyone to show its outcome: the window stays.
    if (installationRunner)
        installationRunner->poll();
    if (installationRunner) {
        QMessageBox::warning(nullptr, tr("Installation running"),
                             tr("The installation is still running. The installer stays open until it has "
                                "ended, so that it can show you the outcome."));
        return;
    }
    // A final page not built yet has its box checked, as it is built.
    if (restartRequested(installationOutcome(), !restartCheckBox || restartCheckBox->isChecked())) {
        // A restart that cannot be asked for is not reported: the wizard
        // closes as usual.
        static_cast<void>(requiredSystemActions().requestSystemRestart());
    }
    QWizard::done(result);
}
