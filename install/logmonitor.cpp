#include "logmonitor.h"

#include "install/logfiles.h"
#include "install/logview.h"

#include <QFile>

LogTick monitorLog(const QString &rawLogPath, const QString &storedLog, bool archiveGone, LogView &view,
                   const QString &copyFolder)
{
    // A log that is not there yet or cannot be read gives no text; the next
    // tick tries again.
    QByteArray raw;
    QFile rawLog(rawLogPath);
    if (rawLog.open(QIODevice::ReadOnly))
        raw = rawLog.readAll();
    rawLog.close();

    const LogTick tick = nextLogTick(storedLog, raw, archiveGone);
    if (tick.display) {
        view.show(tick.log);
        // A copy that cannot be written is skipped without a word.
        static_cast<void>(writeLogCopy(copyFolder + QLatin1String("/installer.log"), tick.log.toUtf8()));
        static_cast<void>(writeLogCopy(copyFolder + QLatin1String("/installer.html"), logPageText(tick.log).toUtf8()));
    }
    return tick;
}
