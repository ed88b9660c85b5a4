#include "privilegedrunner.h"

#include "platform/posix/reapedrun.h"

PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent)
{
    return startReapedRun({ "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() }, pkexecRunEnd, parent);
}

PrivilegedRun::End pkexecRunEnd(int exitStatus)
{
    return exitStatus == 126 || exitStatus == 127 ? PrivilegedRun::End::Refused : PrivilegedRun::End::Finished;
}
