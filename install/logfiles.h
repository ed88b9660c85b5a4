#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// "<run folder>/.tessaline_installer.<pid>": written by the privileged script,
// read by the log monitor.
QString rawLogPath(const QString &runFolder, pid_t processId);

// Creates the raw log as a new, empty regular file of the installer's user.
// Fails when anything, a symbolic link included, is already at the path.
[[nodiscard]] bool createRawLog(const QString &path);

// Replaces the content of a log copy in a folder that other users share. Only a
// regular file of the installer's user with no other name is written, or a
// file newly created; anything else (a link, a FIFO, a device, another user's
// file, a hard link) is skipped, and no call blocks. True when all was written.
[[nodiscard]] bool writeLogCopy(const QString &path, const QByteArray &content);
