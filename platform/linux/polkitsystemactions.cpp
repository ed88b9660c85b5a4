// The Linux stand-ins for the macOS interfaces: the bundle from
// /proc/self/exe, polkit's pkexec for the authorisation prompt, systemd for the
// restart.
#include "platform/systemactions.h"

#include "bundlelookup.h"
#include "privilegedrunner.h"
#include "systemrestart.h"

namespace {

class PolkitSystemActions : public SystemActions
{
public:
    QUrl applicationBundleUrl() const override { return bundleUrlForExecutable(runningExecutablePath()); }
    bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) override
    {
        return ::runWithAdministratorPrivileges(command, processId);
    }
    bool isRefusedAuthorisationStatus(int exitStatus) const override
    {
        return ::isRefusedAuthorisationStatus(exitStatus);
    }
    bool requestSystemRestart(pid_t &processId) override { return ::requestSystemRestart(processId); }
};

} // namespace

std::unique_ptr<SystemActions> createSystemActions()
{
    return std::make_unique<PolkitSystemActions>();
}
