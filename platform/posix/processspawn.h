#pragma once

#include <QByteArrayList>

#include <optional>

#include <sys/types.h>

// posix_spawn of argv[0] with these arguments, no attributes and an empty
// environment; with an output descriptor, the process's standard output and
// error go to it, else no file actions. The process's id, or nothing when it
// did not start.
//
// Not QProcess: a QProcess ends its process when the object goes, and a
// privileged run must outlive the window; it would also hand the child pipes
// of ours and our environment.
[[nodiscard]] std::optional<pid_t> spawnProcess(const QByteArrayList &arguments, int output = -1);

// How a process ended: its exit status, or the signal that ended it.
struct ProcessEnd
{
    int exitStatus = -1; // -1 when a signal ended it, or it was reaped elsewhere
    int signal = 0; // the signal that ended it; 0 for none
};

// Reaps the child if it has ended, without waiting: nothing while it runs.
std::optional<ProcessEnd> reapIfEnded(pid_t processId);
