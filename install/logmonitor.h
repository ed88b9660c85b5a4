#pragma once

#include "install/installationlog.h"
#include "install/logfiles.h"
#include "install/logreader.h"

#include <QString>

class LogView;

// The log monitor's ticks. Each takes over only what the raw log gained since
// the last, decides about the end and, when something changed, refreshes the
// view and the two copies "installer.log" and "installer.html" in copyFolder,
// rewriting only their ends while the log only grows. The stored log and the
// view are the caller's and must outlive the monitor; the log is changed in
// place.
class LogMonitor
{
public:
    LogMonitor(const QString &rawLogPath, QString &log, LogView &view,
               const QString &copyFolder = QStringLiteral("/tmp"));

    LogTick tick(bool archiveGone);

private:
    void display(int unchangedUpTo, int before);

    LogReader reader;
    QString &log;
    LogView &view;
    LogCopy logCopy;
    LogCopy pageCopy;
};
