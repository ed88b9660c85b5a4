#pragma once

#include <QStringList>

class InstallerWizard;
class QAbstractButton;
class QWidget;
class QWizard;

// The steps through the real wizard, taken as a user would. Each returns
// whether the wizard reached the page the step leads to, for the test to
// assert; the wizard moves on by itself once its downloads have arrived.
namespace WizardWalk {

// The forward button as the user sees it: Continue, Commit or Done.
QAbstractButton *forwardButton(QWizard &wizard);

// Shows the wizard and presses Continue on the welcome page: on the source page.
bool showSourcePage(InstallerWizard &wizard);

enum class Source { Online, Offline };
// Presses and releases the source's button on the source page (the buttons act
// when they go down); false when there is no such button to press.
bool chooseSource(InstallerWizard &wizard, Source source);

// Welcome page, then "Install using the Internet": on the proxy page.
bool chooseOnlineInstallation(InstallerWizard &wizard);
// Welcome page, then "Install using this installer": on the EULA page.
bool chooseOfflineInstallation(InstallerWizard &wizard);
// Continue on the proxy page: the agreements arrive, on the EULA page.
bool leaveProxyPage(InstallerWizard &wizard);
// "I agree" and Commit: the manifest arrives, on the version page.
bool agreeToEula(InstallerWizard &wizard);
// Commit the current version: the components arrive, on the installing page.
bool commitVersion(InstallerWizard &wizard);

// The offline road's steps, "I agree" and the build the installer carries:
// on the installing page.
bool reachInstallingPageOffline(InstallerWizard &wizard);
// The online road's steps, one after the other: on the installing page.
bool reachInstallingPageOnline(InstallerWizard &wizard);

// Waits until the wizard shows the page.
bool waitForPage(InstallerWizard &wizard, int pageId, int timeoutMs = 15000);

struct RoadEnd
{
    int page = -1; // where the wizard stood at the end
    bool quitRequested = false; // a failure message ended the application
};
// The whole online road from the welcome page, agreeing and committing the
// preselected build, as far as it goes: to the installing page, or to the
// failure that ends the application (someone must answer its message box).
RoadEnd walkWholeRoad(InstallerWizard &wizard, int timeoutMs = 30000);

// The controls of `widget` that a keyboard reaches (those that show with it
// and take focus by Tab) to which the toolkit's accessibility interface gives
// no name, as a screen reader would announce them: each by its object name,
// or else its class.
QStringList unnamedControls(QWidget &widget);

} // namespace WizardWalk
