#pragma once

#include "platform/privilegedrun.h"

#include <QByteArrayList>

#include <functional>

// Starts argv[0] with these arguments (spawnProcess) as a privileged run and
// reaps it without blocking the event loop, so that none is left as a
// zombie. endFromStatus tells what the program's exit status means; a
// process ended by a signal counts as finished. What it writes on its standard
// output and error is kept for the run (PrivilegedRun::output()). Null when it
// did not start.
PrivilegedRun *startReapedRun(const QByteArrayList &arguments,
                              std::function<PrivilegedRun::End(int exitStatus)> endFromStatus, QObject *parent);
