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

// Root lets the installer's user read its log through an ACL, with setfacl,
// which Debian ships in its optional acl package (on macOS, chmod +a is in
// every system): without it, a message that names it; empty when root's PATH
// has it.
QString missingForPrivilegedRun();
