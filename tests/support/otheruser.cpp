/*
 * Switches to the other uid and gid with setpriv, then runs the command in a shell whose output
 * joins the test's own.
 */
#include "otheruser.h"

#include <QProcess>

namespace OtherUser {

void start(QProcess &shell, const QString &command)
{
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("/usr/bin/setpriv"),
                { QStringLiteral("--reuid=%1").arg(id), QStringLiteral("--regid=%1").arg(id),
                  QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), command });
}

int run(const QString &command)
{
    QProcess shell;
    start(shell, command);
    // On a timeout the shell is killed when its QProcess is destroyed on return.
    if (!shell.waitForFinished(30000) || shell.exitStatus() != QProcess::NormalExit)
        return -1;
    return shell.exitCode();
}

} // namespace OtherUser
