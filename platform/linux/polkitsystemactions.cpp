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
    PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent) override
    {
        return ::runWithAdministratorPrivileges(command, parent);
    }
    QString missingForPrivilegedRun() const override { return ::missingForPrivilegedRun(); }
    bool requestSystemRestart() override { return ::requestSystemRestart(); }
};

} // namespace

std::unique_ptr<SystemActions> createSystemActions()
{
    return std::make_unique<PolkitSystemActions>();
}
