#pragma once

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
