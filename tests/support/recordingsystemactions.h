#pragma once

#include "install/systemactions.h"

#include <QList>
#include <QStringList>

// The system requests of a wizard under test. Privileged runs are recorded and
// made for real through pkexec, by default as this process's user; restart
// requests are only counted, so no test can restart the machine.
class RecordingSystemActions : public SystemActions
{
public:
    enum Runner {
        Pkexec, // as the installer runs it
        PkexecAsNobody, // as uid and gid 65534, whom polkit may refuse
        CannotStart, // as if the program could not be started
    };

    explicit RecordingSystemActions(Runner runner = Pkexec)
        : runner(runner)
    {
    }

    bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) override;
    bool requestSystemRestart(pid_t &processId) override;

    QStringList privilegedCommands; // every command asked for, started or not
    QList<pid_t> startedProcesses;
    int restartRequests = 0;

private:
    Runner runner;
};

// Whether the process has ended and been reaped: no zombie is left.
bool processIsGone(pid_t processId);
