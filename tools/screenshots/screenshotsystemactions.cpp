#include "screenshotsystemactions.h"

#include <QtGlobal>

bool ScreenshotSystemActions::runWithAdministratorPrivileges(const QString &command, pid_t &processId)
{
    return ::runWithAdministratorPrivileges(command, processId);
}

bool ScreenshotSystemActions::requestSystemRestart(pid_t &processId)
{
    ++restartRequests;
    processId = 0;
    qInfo("The installer asked to restart the system; not done.");
    return true;
}
