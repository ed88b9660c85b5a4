#include "installationlog.h"

static const QString finishedMarker = QStringLiteral("*** FINISHED ***");
static const QString abortedMarker = QStringLiteral("*** ABORTED ***");

QString decodeRawLog(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLocal8Bit(bytes.constData(), zero < 0 ? bytes.size() : zero);
}

// Removing one occurrence can join the text around it into another, so remove
// until none is left.
static void removeMarker(QString &log, const QString &marker)
{
    while (log.contains(marker, Qt::CaseInsensitive))
        log.remove(marker, Qt::CaseInsensitive);
}

static bool endsWithMarker(const QString &log, const QString &marker)
{
    return log.endsWith(marker, Qt::CaseInsensitive)
        || log.endsWith(marker + QLatin1Char('\n'), Qt::CaseInsensitive);
}

LogTick nextLogTick(const QString &storedLog, const QByteArray &rawBytes, bool archiveGone)
{
    LogTick tick;
    tick.log = storedLog;
    const QString text = decodeRawLog(rawBytes);
    if (!text.isEmpty() && text.size() != storedLog.size()) {
        tick.log = text;
        tick.display = true;
    }

    if (endsWithMarker(tick.log, finishedMarker)) {
        removeMarker(tick.log, finishedMarker);
        tick.end = RunEnd::Finished;
    } else if (endsWithMarker(tick.log, abortedMarker)) {
        removeMarker(tick.log, abortedMarker);
        tick.end = RunEnd::Aborted;
    } else if (archiveGone) {
        tick.end = RunEnd::Finished;
    }
    if (tick.end != RunEnd::None)
        tick.display = true;
    return tick;
}

QString logPageText(const QString &log)
{
    // Built in one pass: QString::replace is slow with thousands of line feeds.
    const QLatin1String head("<html><body>"), tail("</body></html>"), lineBreak("<br>");
    QString page;
    page.reserve(log.size() + log.count(QLatin1Char('\n')) * 3 + head.size() + tail.size());
    page += head;
    int start = 0;
    for (int end = log.indexOf(QLatin1Char('\n')); end >= 0; end = log.indexOf(QLatin1Char('\n'), start)) {
        page.append(log.constData() + start, end - start);
        page += lineBreak;
        start = end + 1;
    }
    page.append(log.constData() + start, log.size() - start);
    page += tail;
    return page;
}
