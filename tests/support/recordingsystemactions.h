#pragma once

#include "platform/systemactions.h"

#include <QList>
#include <QStringList>

#include <memory>

// The system requests of a wizard under test. Privileged runs are recorded and
// made for real through the platform's runner, by default as this process's
// user; restart requests are only counted, so no test can restart the machine.
class RecordingSystemActions : public SystemActions
{
public:
    enum Runner {
        Pkexec, // as the installer runs it
        PkexecAsNobody, // as uid and gid 65534, whom polkit may refuse
        CannotStart, // as if the program could not be started
    };

    explicit RecordingSystemActions(Runner runner = Pkexec);

    QUrl applicationBundleUrl() const override { return real->applicationBundleUrl(); }
    bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) override;
    bool isRefusedAuthorisationStatus(int exitStatus) const override
    {
        return real->isRefusedAuthorisationStatus(exitStatus);
    }
    bool requestSystemRestart(pid_t &processId) override;

    QStringList privilegedCommands; // every command asked for, started or not
    QList<pid_t> startedProcesses;
    int restartRequests = 0;

private:
    Runner runner;
    const std::unique_ptr<SystemActions> real;
};

// Whether the process has ended and been reaped: no zombie is left.
bool processIsGone(pid_t processId);
