#pragma once

class InstallerWizard;
class SystemActions;
struct StartupState;

// The start-up sequence: finds the bundle before the application object
// exists, reads the start-up state, shows the wizard and runs the event loop.
// Returns the loop's result.
int runInstaller(int &argc, char **argv);

// The sequence's end, once the application object exists: shows the wizard
// made from the start-up state with the platform given, runs the event loop,
// and lets the wizard go once its run has ended (waitForInstallationEnd).
// Returns the loop's result.
int runWizard(const StartupState &startup, SystemActions &systemActions);

// Once the window has gone: keeps the process going, without a window, until
// the wizard's privileged run has ended, so that the log copies follow the log
// to its end and a restart decided at the close comes after the run. Returns
// at once when no run is going.
void waitForInstallationEnd(InstallerWizard &wizard);
