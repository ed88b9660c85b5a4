#pragma once

#include "platform/privilegedrun.h"

#include <QByteArrayList>
#include <QString>

// What the macOS backend hands to "/usr/bin/osascript -e <script>": the
// scripts, their argument vectors and what the exit status says. Apart from
// the calls into the system, so that every platform builds and tests it.

// "do shell script \"<command>\" with administrator privileges": runs a
// command line, already quoted for /bin/sh, as the administrator once the
// system's prompt has been granted. Every backslash and double quote of the
// command is escaped, so that it stays inside the AppleScript string and
// reaches the shell unchanged.
QString administratorShellScript(const QString &command);

// The login window's restart Apple event (class "aevt", id "rrst") in the
// local 8-bit encoding. Its guillemets are not ASCII; on macOS the local
// encoding is UTF-8, which osascript reads.
QByteArray loginWindowRestartScript();

// The argument vectors handed to posix_spawn, without the terminating null:
// "/usr/bin/osascript", "-e" and the script in the local 8-bit encoding.
QByteArrayList osascriptRunArguments(const QString &command);
QByteArrayList osascriptRestartArguments();

// How the privileged run's osascript ended, from its exit status. osascript
// ends with 1 on any error of its script, and a dismissed prompt is one ("User
// canceled.", -128); the error itself goes to the inherited standard error,
// not to us. So 1 counts as refused. A command that ran and failed ends
// osascript with 1 as well: the caller tells the two apart by what the command
// has written to its log. osascript hides the shell's own statuses, so no
// status means the command could not start.
PrivilegedRun::End osascriptRunEnd(int exitStatus);
