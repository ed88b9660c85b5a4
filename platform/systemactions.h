#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <sys/types.h>

// What the installer asks of the operating system. The application creates
// the implementation of the platform it was built for (CMake's
// INSTALLER_PLATFORM picks the folder) and hands it to the wizard, which has
// none of its own; tests hand it one that records instead.
class SystemActions
{
public:
    virtual ~SystemActions() = default;

    // The application bundle holding the running program, as a file URL;
    // empty when the program runs outside a bundle.
    virtual QUrl applicationBundleUrl() const = 0;

    // Runs a shell command line, already quoted for the shell, as the
    // administrator once the system's authorisation prompt has been granted.
    // True when the process started; its id goes to processId. Does not wait:
    // the caller reaps it.
    [[nodiscard]] virtual bool runWithAdministratorPrivileges(const QString &command, pid_t &processId) = 0;

    // Whether the privileged process's exit status means the authorisation
    // was refused or dismissed (the command then never ran).
    virtual bool isRefusedAuthorisationStatus(int exitStatus) const = 0;

    // Asks the system for an orderly restart; does not wait for it. True when
    // the request was made.
    [[nodiscard]] virtual bool requestSystemRestart(pid_t &processId) = 0;
};

// The implementation for the platform the installer is built for.
std::unique_ptr<SystemActions> createSystemActions();
