#pragma once

#include <QByteArrayList>

#include <optional>

#include <sys/types.h>

// posix_spawn of argv[0] with these arguments, no file actions, no attributes
// and an empty environment. True when the process started.
//
// Not QProcess: a QProcess ends its process when the object goes, and a
// privileged run must outlive the window; it would also hand the child pipes
// of ours and our environment.
[[nodiscard]] bool spawnProcess(const QByteArrayList &arguments, pid_t &processId);

// Reaps the child if it has ended, without waiting: nothing while it runs,
// else its exit status, or -1 when a signal ended it or it was reaped
// elsewhere.
std::optional<int> reapIfEnded(pid_t processId);
