#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

enum class RunEnd { None, Finished, Aborted };

// What one tick of the log monitor did to the stored log.
struct LogTick
{
    RunEnd end = RunEnd::None;
    bool display = false; // the view and the copies are to be refreshed
    // The stored log before this position is what it was before the tick.
    int firstChange = std::numeric_limits<int>::max();
};

// Takes over the raw log's text read whole: it replaces the stored log when it
// is non-empty and its length differs.
void takeOverWholeLog(QString &log, const QString &text, LogTick &tick);

// Takes over the text appended to the raw log since the last tick.
void takeOverAppendedText(QString &log, const QString &text, LogTick &tick);

// Decides about the end. The markers count only as the very last text (one
// trailing line feed allowed), in any case; once found, every occurrence of
// that marker is removed. archiveGone ends an online run as finished when no
// marker decided.
void decideRunEnd(QString &log, bool archiveGone, LogTick &tick);

// The log as one HTML page: line feeds become <br>, markup is left as markup.
QString logPageText(const QString &log);

// The page is its head, the lines of the log and its tail, so a page that grows
// with the log is rewritten from where its tail starts.
QString logPageLines(const QString &text);
QLatin1String logPageTail();
