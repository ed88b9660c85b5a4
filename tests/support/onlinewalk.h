#pragma once

#include "app/startupstate.h"

class InstallerWizard;

// The start-up state of an installer without offline payload or existing
// installation, with recognisable compiled-in agreements.
StartupState onlineOnlyStartup();

// The steps of the online road through the real wizard, taken as a user
// would. Each returns whether the wizard reached the page the step leads to;
// the wizard moves on by itself once its downloads have arrived.
namespace OnlineWalk {

// Welcome page, then "Install using the Internet": on the proxy page.
bool chooseOnlineInstallation(InstallerWizard &wizard);
// Continue on the proxy page: the agreements arrive, on the EULA page.
bool leaveProxyPage(InstallerWizard &wizard);
// "I agree" and Commit: the manifest arrives, on the version page.
bool agreeToEula(InstallerWizard &wizard);
// Commit the current version: the components arrive, on the installing page.
bool commitVersion(InstallerWizard &wizard);

// Waits until the wizard shows the page.
bool waitForPage(InstallerWizard &wizard, int pageId, int timeoutMs = 15000);

struct RoadEnd {
    int page = -1; // where the wizard stood at the end
    bool quitRequested = false; // a failure message ended the application
};
// The whole road from the welcome page, agreeing and committing the
// preselected build, as far as it goes: to the installing page, or to the
// failure that ends the application (someone must answer its message box).
RoadEnd walkWholeRoad(InstallerWizard &wizard, int timeoutMs = 30000);

} // namespace OnlineWalk
