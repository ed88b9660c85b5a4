/*
 * Counts each restart request and answers yes without restarting anything.
 */
#include "screenshotsystemactions.h"

#include <QtGlobal>

bool ScreenshotSystemActions::requestSystemRestart()
{
    ++restartRequests;
    qInfo("The installer asked to restart the system; not done.");
    return true;
}
