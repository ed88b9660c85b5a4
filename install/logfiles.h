#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// "/tmp/.tessaline_installer.<pid>": written by the privileged script, read by
// the log monitor.
QString rawLogPathFor(pid_t processId);

// Creates the raw log as a new, empty regular file that everyone may read.
// Fails when anything, a symbolic link included, is already at the path.
bool createRawLog(const QString &path);

// Replaces the content of a log copy. A symbolic link at the path is not
// followed; a file that cannot be written is skipped. True when all was written.
bool writeLogCopy(const QString &path, const QByteArray &content);
