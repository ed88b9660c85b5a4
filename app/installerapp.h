#pragma once

// The start-up sequence: finds the bundle before the application object
// exists, reads the start-up state, shows the wizard and runs the event loop.
// Returns the loop's result.
int runInstaller(int &argc, char **argv);
