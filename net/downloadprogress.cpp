/*
 * Words the download page's progress lines, translated in the InstallerWizard context.
 */
#include "downloadprogress.h"

#include <QCoreApplication>

static QString tr(const char *text)
{
    return QCoreApplication::translate("InstallerWizard", text);
}

QString stageProgressText(int currentStage, int totalStages)
{
    return tr("Component %1 of %2.").arg(currentStage + 1).arg(totalStages);
}

QString byteProgressText(qint64 receivedBytes, qint64 totalBytes)
{
    // With a total of -1, even 0 received bytes land here.
    if (receivedBytes > totalBytes)
        return tr("Downloaded %1 of unknown number of bytes...").arg(receivedBytes);
    // An empty body, 0 of 0, counts as complete.
    if (receivedBytes == totalBytes)
        return tr("Download complete.");
    return tr("Downloaded %1 of %2 bytes...").arg(receivedBytes).arg(totalBytes);
}
