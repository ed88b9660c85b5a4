// The installation pages' work: preparing and starting the run, following its
// log, and the outcome on the final page.
#include "wizard/installerwizard.h"

#include "data/packagemetadata.h"
#include "install/filedigests.h"
#include "install/installationoutcome.h"
#include "install/installationscript.h"
#include "install/log/installationlog.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "install/payloadplace.h"
#include "install/privilegedscript.h"
#include "install/runfolder.h"
#include "platform/systemactions.h"
#include "wizard/installerpage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

static QString payloadRefusalText(const PayloadRefusal &refusal)
{
    switch (refusal.kind) {
    case PayloadRefusal::OthersCanChange:
        return InstallerWizard::tr("The installation cannot run: %1 may be changed by another user. Move the installer "
                                   "to a folder that only you can change and start it again.")
            .arg(refusal.path);
    case PayloadRefusal::NotRegularFile:
        return InstallerWizard::tr("The installation cannot run: %1 is not a regular file.").arg(refusal.path);
    case PayloadRefusal::CannotRead:
    case PayloadRefusal::None:
        break;
    }
    return InstallerWizard::tr("The installation cannot run: %1 cannot be read (%2).")
        .arg(refusal.path, qt_error_string(refusal.error));
}

InstallerWizard::~InstallerWizard()
{
    // A run still going reads its folder after this window has gone.
    if (runFolder && installationRunner && !installationRunnerEnd)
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
    const QStringList candidates = RunFolder::defaultCandidates();
    RunFolder::Made made = RunFolder::create(candidates);
    runFolder = std::move(made.folder);
    const RunFolder::Failure failure = made.failure;
    if (failure == RunFolder::OthersCanWrite)
        failAndQuit(tr("Failed!"),
                    tr("The installation cannot run: other users can change the temporary folders (%1). Set TMPDIR "
                       "to a folder that only you can change and start the installer again.")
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

    if (offlineInstallation) {
        // The authorised command carries each file's digest; the archive is
        // read meanwhile, while the page waits.
        if (!startPayloadDigests())
            return;
    } else {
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
            authorisedInputs.insert(
                packageMetaDataFile->fileName(),
                { QCryptographicHash::hash(metaData, QCryptographicHash::Sha256).toHex(), qint64(metaData.size()) });
        }
    }
    QTimer::singleShot(3000, this, &InstallerWizard::_doInstall);
}

// Root runs what has the digests taken here: the payload is read only where no
// other user can change it, or they could have their own files digested and
// run. The files read are those the run needs, each opened once.
bool InstallerWizard::startPayloadDigests()
{
    InstallationInputs found;
    found.existingInstallation = existingInstallation;
    found.keepConfiguration = keepConfiguration;
    found.installScript = installScriptPath;
    found.archive = payloadArchivePath;
    found.metaDataFile = offlineManifestPath;
    found.uninstallScript = uninstallScriptPath;
    found.upgradeScript = upgradeScriptPath;
    QStringList paths;
    for (const auto &file : runInputFiles(found))
        paths << file.second;

    const OpenedPayload opened = openPayload(paths, QCoreApplication::applicationDirPath());
    if (opened.refusal.kind != PayloadRefusal::None) {
        failAndQuit(tr("Failed!"), payloadRefusalText(opened.refusal));
        return false;
    }
    QList<OpenFile> read;
    for (int i = 0; i < paths.size(); ++i) {
        checkedPayloadPaths.insert(paths.at(i), opened.files.at(i).path);
        if (opened.files.at(i).descriptor >= 0)
            read << opened.files.at(i);
    }
    payloadDigests = new FileDigests(read, this);
    return true;
}

InstallationInputs InstallerWizard::installationInputs() const
{
    InstallationInputs inputs;
    inputs.existingInstallation = existingInstallation;
    inputs.keepConfiguration = keepConfiguration;
    if (offlineInstallation) {
        inputs.installScript = checkedPayloadPaths.value(installScriptPath);
        inputs.archive = checkedPayloadPaths.value(payloadArchivePath);
        inputs.hash = payloadHash.isEmpty() ? QStringLiteral("0") : payloadHash;
        inputs.metaDataFile = checkedPayloadPaths.value(offlineManifestPath);
        inputs.uninstallScript = checkedPayloadPaths.value(uninstallScriptPath);
        inputs.upgradeScript = checkedPayloadPaths.value(upgradeScriptPath);
        inputs.authorised = payloadDigests ? payloadDigests->digests() : QHash<QString, AuthorisedFile>();
    } else {
        inputs.installScript = componentFilePath(Component::InstallScript);
        inputs.archive = componentFilePath(Component::Archive);
        inputs.hash = recordHashText(selectedPackage);
        inputs.metaDataFile = packageMetaDataFile ? packageMetaDataFile->fileName() : QString();
        inputs.uninstallScript = componentFilePath(Component::UninstallScript);
        inputs.upgradeScript = componentFilePath(Component::UpgradeScript);
        inputs.authorised = authorisedInputs;
    }
    return inputs;
}

void InstallerWizard::_doInstall()
{
    SystemActions &system = requiredSystemActions();
    // Once the payload's digests are known; the timer runs meanwhile.
    if (payloadDigests && !payloadDigests->isDone()) {
        connect(payloadDigests, &FileDigests::finished, this, &InstallerWizard::_doInstall, Qt::UniqueConnection);
        return;
    }
    // A run that could only stop is not started: the user hears why from the
    // installer, before the prompt.
    const QString missing = system.missingForPrivilegedRun();
    if (!missing.isEmpty()) {
        failAndQuit(tr("Failed!"), missing);
        return;
    }
    const InstallationInputs inputs = installationInputs();
    // Without these there is nothing to install, and the shell would be asked
    // to run an empty command as root. Nothing is created before this is known.
    if (inputs.installScript.isEmpty() || inputs.archive.isEmpty()) {
        failAndQuit(tr("Failed!"), tr("The chosen package has no installation script or no archive."));
        return;
    }
    // A file of the payload that could not be read whole has no digest.
    const QHash<QString, int> unread = payloadDigests ? payloadDigests->readErrors() : QHash<QString, int>();
    for (const auto &file : runInputFiles(inputs))
        if (unread.contains(file.second)) {
            failAndQuit(tr("Failed!"),
                        payloadRefusalText({ PayloadRefusal::CannotRead, file.second, unread.value(file.second) }));
            return;
        }
    // The whole script goes into the authorised command: no file of it can be
    // changed after the administrator has agreed.
    const PrivilegedScript script = privilegedScript(inputs, rootFolder);
    if (!script) {
        failAndQuit(
            tr("Failed!"),
            tr("The installation cannot run: %1 has no digest or size to check it by.").arg(script.undescribedInput));
        return;
    }
    installationLogPath = rootFolder.rawLogPath();
    installationRunner = system.runWithAdministratorPrivileges(script.command, this);
    if (!installationRunner) {
        failAndQuit(tr("Failed!"), tr("Failed to start the install support program(s)."));
        return;
    }

    installationLogTimer = new QTimer(this);
    installationLogTimer->setObjectName(QStringLiteral("installationLogTimer"));
    connect(installationLogTimer, &QTimer::timeout, this, &InstallerWizard::_flushInstallationLog);
    installationLogTimer->start(1000);
    // The run's end is followed by the log's last reads, on this timer.
    connect(installationRunner, &PrivilegedRun::ended, this, &InstallerWizard::_installationRunnerEnded);
}

void InstallerWizard::_flushInstallationLog()
{
    // The payload runs on root's copy of the archive, which is there from the
    // moment root has checked its copies.
    const bool archiveGone = !offlineInstallation && archiveFile && QFileInfo::exists(rootFolder.checkedPath())
        && !QFileInfo::exists(rootFolder.copyPath(RunInput::Archive));
    if (!installationLogMonitor)
        installationLogMonitor = std::make_unique<LogMonitor>(installationLogPath, *installationLogDisplay);
    // Once the run's process has ended nothing more comes but what the log
    // holds already.
    const bool processEnded = installationRunnerEnd.has_value();
    const LogTick tick = installationLogMonitor->tick(archiveGone, processEnded);
    if (tick.end == RunEnd::Finished)
        installationFinished = true;
    else if (tick.end == RunEnd::Aborted)
        installationAborted = true;
    else if (processEnded && tick.readToEnd)
        showEndWithoutMarker(*installationRunnerEnd);

    if (installationFinished || installationAborted)
        showRunEnd();
    if (processEnded && (installationFinished || installationAborted || authorisationRefused))
        endRun();
}

void InstallerWizard::showRunEnd()
{
    if (installationAborted || authorisationRefused)
        installationResultLabel->setText(tr("Installation failed!"));
    installationLogTimer->stop();
    installingPage->setIsComplete(true);
    installationResultLabel->show();
}

void InstallerWizard::_installationRunnerEnded(PrivilegedRun::End iEnd)
{
    installationRunnerEnd = iEnd;
    // What the run wrote last reaches the view and the copies, window or not:
    // the log is read to its end, in as many turns as that takes, and the run
    // is over then.
    if (installationLogTimer->isActive()) {
        installationLogTimer->start(0);
        _flushInstallationLog();
    } else {
        endRun();
    }
}

// The run's process has ended and its log holds no end marker: nothing more
// will come.
void InstallerWizard::showEndWithoutMarker(PrivilegedRun::End iEnd)
{
    const bool nothingWritten = QFileInfo(installationLogPath).size() == 0;
    // Only the authorisation's own refusal: the script never ran.
    if (iEnd != PrivilegedRun::End::Finished && nothingWritten) {
        showRefusedAuthorisation();
        return;
    }
    // It stopped before its end (killed, or out of space) or ended without
    // saying how, or it refused root's folder or the log's grant before the
    // log could be read: the installation cannot be trusted.
    installationAborted = true;
    // Nothing in the log says why: what is known of the process's end does,
    // below it. The process's own words decide nothing, and are text.
    if (nothingWritten) {
        const QString &shown = installationLogDisplay->text();
        const QString line = shown.isEmpty() || shown.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
        const QString note = installationRunner
            ? earlyEndNote(installationRunner->output(), installationRunner->endSignal())
            : earlyEndNote(QByteArray(), 0);
        installationLogDisplay->append(line + note.toHtmlEscaped() + QLatin1Char('\n'));
    }
}

void InstallerWizard::endRun()
{
    if (!installationRunner)
        return;
    installationRunner->deleteLater();
    installationRunner = nullptr;
    if (restartAfterRun)
        requestRestart();
    // Last: whoever waits for it may destroy the wizard.
    emit installationEnded();
}

void InstallerWizard::showRefusedAuthorisation()
{
    authorisationRefused = true;
    showRunEnd();
    // Nobody is left to read a message once the window has gone.
    if (isVisible())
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
    // A run that has just ended counts as ended.
    if (installationRunner)
        installationRunner->poll();
    // A final page not built yet has its box checked, as it is built. Nothing
    // restarts under a running root script: the restart waits for the run.
    if (restartRequested(installationOutcome(), !restartCheckBox || restartCheckBox->isChecked())) {
        if (installationRunner)
            restartAfterRun = true;
        else
            requestRestart();
    }
    QWizard::done(result);
}

void InstallerWizard::requestRestart()
{
    // A restart that cannot be asked for is not reported: the wizard closes as
    // usual.
    static_cast<void>(requiredSystemActions().requestSystemRestart());
}
