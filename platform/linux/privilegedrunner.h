#pragma once

#include <QString>

#include <sys/types.h>

// Runs a shell command line, already quoted for /bin/sh, as root once polkit has
// authorised it: "/usr/bin/pkexec /bin/sh -c <command>". True when the process
// started; its id goes to processId. Does not wait for it: the caller reaps it.
[[nodiscard]] bool runWithAdministratorPrivileges(const QString &command, pid_t &processId);

// pkexec's exit statuses when the authorisation was dismissed (126) or refused
// or could not be asked for (127).
bool isRefusedAuthorisationStatus(int exitStatus);
