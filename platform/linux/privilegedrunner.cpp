#include "privilegedrunner.h"

#include "platform/posix/processspawn.h"

bool runWithAdministratorPrivileges(const QString &command, pid_t &processId)
{
    return spawnProcess({ "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() }, processId);
}

bool isRefusedAuthorisationStatus(int exitStatus)
{
    return exitStatus == 126 || exitStatus == 127;
}
