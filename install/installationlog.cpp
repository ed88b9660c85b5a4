/*
 * Keeps the stored text of a run's log current, recognises the run's end in it and renders it as a
 * page. The end is decided on the stored log, so a tick's new text has to be taken over first. The
 * steps share one LogTick, which gathers the earliest changed position and whether to refresh.
 */
#include "installationlog.h"

#include <algorithm>

static const QString finishedMarker = QStringLiteral("*** FINISHED ***");
static const QString abortedMarker = QStringLiteral("*** ABORTED ***");

void takeOverWholeLog(QString &log, const QString &text, LogTick &tick)
{
    if (text.isEmpty() || text.size() == log.size())
        return;
    log = text;
    tick.display = true;
    tick.firstChange = 0;
}

void takeOverAppendedText(QString &log, const QString &text, LogTick &tick)
{
    if (text.isEmpty())
        return;
    // Taken before the append, while the size is still the old end: 5 characters added to 10 give
    // position 10. The minimum keeps an earlier change from the same tick.
    tick.firstChange = std::min(tick.firstChange, int(log.size()));
    log += text;
    tick.display = true;
}

// Removing one occurrence can join the text around it into another, so remove
// until none is left. A joined one can begin before the first occurrence was.
static void removeMarker(QString &log, const QString &marker, LogTick &tick)
{
    for (int at = log.indexOf(marker, 0, Qt::CaseInsensitive); at >= 0;
         at = log.indexOf(marker, 0, Qt::CaseInsensitive)) {
        // Each pass removes all occurrences it finds, and this is the first of them. In "***
        // ABO*** ABORTED ***RTED ***" the first pass records 7, the second finds the joined marker
        // at 0.
        tick.firstChange = std::min(tick.firstChange, at);
        log.remove(marker, Qt::CaseInsensitive);
    }
}

static bool endsWithMarker(const QString &log, const QString &marker)
{
    return log.endsWith(marker, Qt::CaseInsensitive) || log.endsWith(marker + QLatin1Char('\n'), Qt::CaseInsensitive);
}

void decideRunEnd(QString &log, bool archiveGone, LogTick &tick)
{
    // Only the marker that decided is removed; the other one stays in the text, as does a trailing
    // line feed.
    if (endsWithMarker(log, finishedMarker)) {
        removeMarker(log, finishedMarker, tick);
        tick.end = RunEnd::Finished;
    } else if (endsWithMarker(log, abortedMarker)) {
        removeMarker(log, abortedMarker, tick);
        tick.end = RunEnd::Aborted;
    } else if (archiveGone) {
        tick.end = RunEnd::Finished;
    }
    // An end asks for a refresh even when archiveGone decided it and the text did not change.
    if (tick.end != RunEnd::None)
        tick.display = true;
}

QString logPageLines(const QString &text)
{
    // Built in one pass: QString::replace is slow with thousands of line feeds.
    const QLatin1String lineBreak("<br>");
    QString lines;
    // A line feed grows from one character to four, hence three extra each: "a\nb" needs 6.
    lines.reserve(text.size() + text.count(QLatin1Char('\n')) * 3);
    int start = 0;
    for (int end = text.indexOf(QLatin1Char('\n')); end >= 0; end = text.indexOf(QLatin1Char('\n'), start)) {
        lines.append(text.constData() + start, end - start);
        lines += lineBreak;
        start = end + 1;
    }
    // The rest after the last line feed: the whole text if there was none, nothing if the text
    // ends with one.
    lines.append(text.constData() + start, text.size() - start);
    return lines;
}

QLatin1String logPageTail()
{
    return QLatin1String("</body></html>");
}

QString logPageText(const QString &log)
{
    return QLatin1String("<html><body>") + logPageLines(log) + logPageTail();
}
