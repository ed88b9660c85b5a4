/*
 * Starts a command as root through pkexec, and tells whether setfacl can be found. The start does
 * not wait: pkexecRunEnd goes along as a function, to be given the exit status once the process
 * has been reaped.
 */
#include "privilegedrunner.h"

#include "platform/posix/reapedrun.h"

#include <QCoreApplication>

#include <unistd.h>

PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent)
{
    // The command stays one argument after -c, so that only this sh splits it.
    return startReapedRun({ "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() }, pkexecRunEnd, parent);
}

PrivilegedRun::End pkexecRunEnd(int exitStatus)
{
    // Any other status, 1 as much as 0, is Finished: this tells whether the command ran, not
    // whether it succeeded.
    return exitStatus == 126 || exitStatus == 127 ? PrivilegedRun::End::Refused : PrivilegedRun::End::Finished;
}

QString missingForPrivilegedRun()
{
    // The folders of the PATH root's program sets.
    for (const char *folder : { "/usr/bin", "/bin", "/usr/sbin", "/sbin" })
        if (::access(QByteArray(QByteArray(folder) + "/setfacl").constData(), X_OK) == 0)
            return QString();
    return QCoreApplication::translate("InstallerWizard",
                                       "The installation cannot run: it needs setfacl (Debian's acl package), with "
                                       "which it lets you read the installation's log. Install the acl package and "
                                       "start the installer again.");
}
