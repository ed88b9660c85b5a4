#pragma once

#include "install/systemactions.h"

// The walker's system requests: the privileged run is the installer's own,
// through the real pkexec; a restart is only logged, so refreshing pictures
// never restarts the machine.
class ScreenshotSystemActions : public SystemActions
{
public:
    bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) override;
    bool requestSystemRestart(pid_t &processId) override;

    int restartRequests = 0;
};
