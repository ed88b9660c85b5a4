// The online road's work on entering and leaving the network pages.
#include "wizard/installerwizard.h"

#include "downloadprogress.h"

#include <QLabel>
#include <QProgressBar>

#include <limits>

bool InstallerWizard::checkProxySettings()
{
    return true;
}

void InstallerWizard::startAgreementDownloads()
{
}

void InstallerWizard::startManifestDownload()
{
}

void InstallerWizard::startComponentDownloads()
{
}

static int clampedToInt(qint64 value)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

void InstallerWizard::_updateProgress(int iCurrentStage, int iTotalStages, qint64 iReceivedBytes,
                                      qint64 iTotalBytes)
{
    stageProgressBar->setMaximum(iTotalStages);
    stageProgressBar->setValue(iCurrentStage);
    stageLabel->setText(stageProgressText(iCurrentStage, iTotalStages));
    byteProgressBar->setMaximum(clampedToInt(iTotalBytes));
    byteProgressBar->setValue(clampedToInt(iReceivedBytes));
    byteLabel->setText(byteProgressText(iReceivedBytes, iTotalBytes));
}
