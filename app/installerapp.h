#pragma once

class InstallerWizard;

// The start-up sequence: finds the bundle before the application object
// exists, reads the start-up state, shows the wizard and runs the event loop.
// Returns the loop's result.
int runInstaller(int &argc, char **argv);

// Once the window has gone: keeps the process going, without a window, until
// the wizard's privileged run has ended, so that the log copies follow the log
// to its end and a restart decided at the close comes after the run. Returns
// at once when no run is going.
void waitForInstallationEnd(InstallerWizard &wizard);
