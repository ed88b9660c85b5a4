/*
 * Builds the AppleScript texts and the osascript argument lists for a privileged command and for a
 * restart, and interprets the exit status of the former. Nothing is started here.
 */
#include "osascript.h"

QString administratorShellScript(const QString &command)
{
    QString escaped = command;
    // Backslashes first, or the ones added before quotes would be doubled too.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    // After both steps, echo "a\b" has become echo \"a\\b\", which AppleScript reads back as the
    // original.
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    // A %1 inside the command stays as it is, since arg() looks for markers only in the template.
    return QStringLiteral("do shell script \"%1\" with administrator privileges").arg(escaped);
}

QByteArray loginWindowRestartScript()
{
    return QStringLiteral("tell app \"loginwindow\" to \u00ABevent aevtrrst\u00BB").toLocal8Bit();
}

static QByteArrayList osascriptArguments(const QByteArray &script)
{
    return { "/usr/bin/osascript", "-e", script };
}

QByteArrayList osascriptRunArguments(const QString &command)
{
    return osascriptArguments(administratorShellScript(command).toLocal8Bit());
}

QByteArrayList osascriptRestartArguments()
{
    return osascriptArguments(loginWindowRestartScript());
}

PrivilegedRun::End osascriptRunEnd(int exitStatus)
{
    return exitStatus == 1 ? PrivilegedRun::End::Refused : PrivilegedRun::End::Finished;
}
