#pragma once

#include "install/installationlog.h"

#include <QString>

class LogView;

// One tick of the log monitor: reads the raw log whole, decides about the end
// and, when something changed, refreshes the view and the two copies
// "installer.log" and "installer.html" in copyFolder.
LogTick monitorLog(const QString &rawLogPath, const QString &storedLog, bool archiveGone, LogView &view,
                   const QString &copyFolder = QStringLiteral("/tmp"));
