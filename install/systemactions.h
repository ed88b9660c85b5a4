#pragma once

#include "install/privilegedrunner.h"
#include "install/systemrestart.h"

#include <QString>

#include <sys/types.h>

// The two requests the installer makes of the system. The wizard is handed an
// implementation, so tests can record a restart instead of making it.
class SystemActions
{
public:
    virtual ~SystemActions() = default;
    virtual bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) = 0;
    virtual bool requestSystemRestart(pid_t &processId) = 0;
};

// The real requests: pkexec and systemctl.
class PosixSystemActions : public SystemActions
{
public:
    bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) override
    {
        return ::runWithAdministratorPrivileges(command, processId);
    }
    bool requestSystemRestart(pid_t &processId) override { return ::requestSystemRestart(processId); }
};
