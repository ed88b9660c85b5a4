#pragma once

#include <QByteArrayList>

#include <sys/types.h>

// posix_spawn of argv[0] with these arguments, no file actions, no attributes
// and an empty environment. True when the process started.
bool spawnProcess(const QByteArrayList &arguments, pid_t &processId);
