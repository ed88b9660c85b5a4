#pragma once

#include <QByteArrayList>

#include <optional>

#include <sys/types.h>

// posix_spawn of argv[0] with these arguments, no file actions, no attributes
// and an empty environment: the process's id, or nothing when it did not start.
//
// Not QProcess: a QProcess ends its process when the object goes, and a
// privileged run must outlive the window; it would also hand the child pipes
// of ours and our environment.
[[nodiscard]] std::optional<pid_t> spawnProcess(const QByteArrayList &arguments);

// Reaps the child if it has ended, without waiting: nothing while it runs,
// else its exit status, or -1 when a signal ended it or it was reaped
// elsewhere.
std::optional<int> reapIfEnded(pid_t processId);
