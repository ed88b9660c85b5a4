#include "recordingsystemactions.h"

#include "platform/posix/processspawn.h"

#include <cerrno>
#include <csignal>

RecordingSystemActions::RecordingSystemActions(Runner runner)
    : runner(runner)
    , real(createSystemActions())
{
}

bool RecordingSystemActions::runWithAdministratorPrivileges(const QString &command, pid_t &processId)
{
    privilegedCommands.append(command);
    bool started = false;
    switch (runner) {
    case Pkexec:
        started = real->runWithAdministratorPrivileges(command, processId);
        break;
    case PkexecAsNobody:
        // setpriv execs pkexec in place, so the wizard reaps pkexec itself and
        // sees its exit status.
        started = spawnProcess({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() },
                               processId);
        break;
    case CannotStart:
        break;
    }
    if (started)
        startedProcesses.append(processId);
    return started;
}

bool processIsGone(pid_t processId)
{
    // A zombie still answers signal 0; only a reaped process is gone.
    return ::kill(processId, 0) != 0 && errno == ESRCH;
}

bool RecordingSystemActions::requestSystemRestart(pid_t &processId)
{
    ++restartRequests;
    processId = 0;
    return true;
}
