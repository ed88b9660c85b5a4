#pragma once

#include "platform/systemactions.h"

#include <memory>

// The walker's system requests: the privileged run is the installer's own,
// through the platform's runner; a restart is only logged, so refreshing
// pictures never restarts the machine.
class ScreenshotSystemActions : public SystemActions
{
public:
    QUrl applicationBundleUrl() const override { return real->applicationBundleUrl(); }
    PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent) override
    {
        return real->runWithAdministratorPrivileges(command, parent);
    }
    bool requestSystemRestart() override;

    int restartRequests = 0;

private:
    const std::unique_ptr<SystemActions> real = createSystemActions();
};
