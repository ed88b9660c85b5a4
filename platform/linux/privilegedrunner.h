#pragma once

#include "platform/privilegedrun.h"

#include <QString>

// Runs a shell command line, already quoted for /bin/sh, as root once polkit
// has authorised it: "/usr/bin/pkexec /bin/sh -c <command>". Does not wait
// for it. Null when pkexec could not be started.
PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent);

// What pkexec's exit status says: 126 (the authorisation was dismissed) and
// 127 (refused, or it could not be asked for) mean the command never ran.
PrivilegedRun::End pkexecRunEnd(int exitStatus);
