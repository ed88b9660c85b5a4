#include "logmonitor.h"

#include "install/logview.h"

#include <algorithm>

LogMonitor::LogMonitor(const QString &rawLogPath, QString &log, LogView &view, const QString &copyFolder)
    : reader(rawLogPath)
    , log(log)
    , view(view)
    , logCopy(copyFolder + QLatin1String("/installer.log"))
    , pageCopy(copyFolder + QLatin1String("/installer.html"))
{
}

LogTick LogMonitor::tick(bool archiveGone)
{
    const int before = log.size();
    LogTick tick;
    const LogReader::Text read = reader.read();
    if (read.whole) {
        takeOverWholeLog(log, read.text, tick);
        if (!tick.display)
            reader.restart();
    } else {
        takeOverAppendedText(log, read.text, tick);
    }
    // Once the archive has gone nothing will finish a character split at the
    // end; until then such bytes stand after any marker, as their replacement
    // characters would in the whole log's text.
    if (archiveGone)
        takeOverAppendedText(log, reader.finish(), tick);
    if (!reader.holdsBytes())
        decideRunEnd(log, archiveGone, tick);
    if (tick.display)
        display(std::min(tick.firstChange, before), before);
    return tick;
}

void LogMonitor::display(int unchangedUpTo, int before)
{
    view.logChanged(unchangedUpTo);
    // Failures stay silent; a copy not written as intended is written whole
    // the next time.
    const auto wholeLog = [this] { return log.toUtf8(); };
    const auto wholePage = [this] { return logPageText(log).toUtf8(); };
    if (unchangedUpTo < before) {
        static_cast<void>(logCopy.write(wholeLog()));
        static_cast<void>(pageCopy.write(wholePage()));
        return;
    }
    const QString added = log.mid(before);
    static_cast<void>(logCopy.replaceEnd(0, added.toUtf8(), wholeLog));
    static_cast<void>(
        pageCopy.replaceEnd(logPageTail().size(), (logPageLines(added) + logPageTail()).toUtf8(), wholePage));
}
