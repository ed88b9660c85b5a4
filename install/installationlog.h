#pragma once

#include <QByteArray>
#include <QString>

enum class RunEnd { None, Finished, Aborted };

// What one tick of the log monitor makes of the raw log.
struct LogTick
{
    QString log;              // the stored log text after this tick
    RunEnd end = RunEnd::None;
    bool display = false;     // the view and the copies are to be refreshed
};

// The raw log's bytes as text: the local 8-bit encoding, up to the first zero byte.
QString decodeRawLog(const QByteArray &bytes);

// One tick: takes over the raw log when it is non-empty and its length changed,
// then decides about the end. The markers count only as the very last text
// (one trailing line feed allowed), in any case; once found, every occurrence
// of that marker is removed. archiveGone ends an online run as finished when no
// marker decided.
LogTick nextLogTick(const QString &storedLog, const QByteArray &rawBytes, bool archiveGone);

// The log as one HTML page: line feeds become <br>, markup is left as markup.
QString logPageText(const QString &log);
