#include "recordingsystemactions.h"

#include "install/processspawn.h"

bool RecordingSystemActions::runWithAdministratorPrivileges(const QString &command, pid_t &processId)
{
    privilegedCommands.append(command);
    switch (runner) {
    case Pkexec:
        return ::runWithAdministratorPrivileges(command, processId);
    case PkexecAsNobody:
        // setpriv execs pkexec in place, so the wizard reaps pkexec itself and
        // sees its exit status.
        return spawnProcess({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() },
                            processId);
    case CannotStart:
        break;
    }
    return false;
}

bool RecordingSystemActions::requestSystemRestart(pid_t &processId)
{
    ++restartRequests;
    processId = 0;
    return true;
}
