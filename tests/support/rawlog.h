#pragma once

#include "install/log/logmonitor.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

// What happens to the raw log between two ticks.
struct LogStep
{
    enum Kind { Append, Rewrite, Replace } kind; // Rewrite: in place; Replace: another file moved there
    QByteArray bytes;
};
using LogSteps = QVector<LogStep>;

Q_DECLARE_METATYPE(LogSteps)

// Does to the raw log at `path` what `step` says; true when it was done.
[[nodiscard]] bool applyStep(const QString &path, const LogStep &step);

// Ticks the monitor until it has read all of the log (and, at an end marker,
// rewritten its copies): a tick reads for a turn's time only, however much
// that covers. Gives the last tick, whose readToEnd says whether it got there
// within `mostTicks`.
LogTick tickToEnd(LogMonitor &monitor, bool archiveGone = false, bool writerGone = false, int mostTicks = 100000);
