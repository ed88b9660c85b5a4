#include "screenshotsystemactions.h"

#include <QtGlobal>

bool ScreenshotSystemActions::requestSystemRestart(pid_t &processId)
{
    ++restartRequests;
    processId = 0;
    qInfo("The installer asked to restart the system; not done.");
    return true;
}
