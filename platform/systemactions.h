#pragma once

#include "privilegedrun.h"

#include <QString>
#include <QUrl>

#include <memory>

// What the installer asks of the operating system. The application creates
// the implementation of the platform it was built for (CMake's
// INSTALLER_PLATFORM picks the folder) and hands it to the wizard, which has
// none of its own; tests hand it one of theirs.
class SystemActions
{
public:
    virtual ~SystemActions() = default;

    // The application bundle holding the running program, as a file URL;
    // empty when the program runs outside a bundle.
    virtual QUrl applicationBundleUrl() const = 0;

    // Runs a shell command line, already quoted for /bin/sh, as the
    // administrator once the system's authorisation prompt has been granted.
    // Does not wait: the run, a child of parent, tells when it has ended.
    // Null when the run could not be started at all.
    virtual PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent) = 0;

    // What the privileged run needs of the machine and does not find, as a
    // sentence for the user in the installer's words; empty when nothing is
    // missing. Asked before the authorisation prompt, so that a run that
    // could only stop is not started.
    virtual QString missingForPrivilegedRun() const { return QString(); }

    // Asks the system for an orderly restart; does not wait for it. True when
    // the request was made.
    [[nodiscard]] virtual bool requestSystemRestart() = 0;
};

// The implementation for the platform the installer is built for.
std::unique_ptr<SystemActions> createSystemActions();
