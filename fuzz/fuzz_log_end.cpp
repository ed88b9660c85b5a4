// The log monitor's tick on any raw log: the first byte chooses whether the
// online archive is gone and how much of the rest was shown before; the end
// decision must agree with the markers it reports.
#include "install/installationlog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

static bool endsWithMarker(const QString &text, const QString &marker)
{
    return text.endsWith(marker, Qt::CaseInsensitive) || text.endsWith(marker + QLatin1Char('\n'), Qt::CaseInsensitive);
}

// The raw log's text as a reader that starts at its beginning takes it over:
// the local 8-bit encoding, up to the first zero byte.
static QString wholeLogText(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLocal8Bit(bytes.constData(), zero < 0 ? bytes.size() : zero);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool archiveGone = data[0] & 1;
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QString stored = wholeLogText(raw.left(data[0] >> 1));

    const QString finished = QStringLiteral("*** FINISHED ***");
    const QString aborted = QStringLiteral("*** ABORTED ***");
    const QString text = wholeLogText(raw);
    const bool takenOver = !text.isEmpty() && text.size() != stored.size();
    const QString seen = takenOver ? text : stored;

    QString log = stored;
    LogTick tick;
    takeOverWholeLog(log, text, tick);
    decideRunEnd(log, archiveGone, tick);
    switch (tick.end) {
    case RunEnd::Finished:
        if (endsWithMarker(seen, finished) ? log.contains(finished, Qt::CaseInsensitive)
                                           : !archiveGone || endsWithMarker(seen, aborted) || log != seen)
            abort();
        break;
    case RunEnd::Aborted:
        if (!endsWithMarker(seen, aborted) || endsWithMarker(seen, finished)
            || log.contains(aborted, Qt::CaseInsensitive))
            abort();
        break;
    case RunEnd::None:
        if (archiveGone || endsWithMarker(seen, finished) || endsWithMarker(seen, aborted) || log != seen
            || tick.display != takenOver)
            abort();
        break;
    }
    if (tick.end != RunEnd::None && !tick.display)
        abort();
    // What lies before the first change is left as it was; without a change, all of it.
    const int kept = std::min(tick.firstChange, std::max(log.size(), stored.size()) + 1);
    if (log.left(kept) != stored.left(kept))
        abort();
    if (logPageText(log).contains(QLatin1Char('\n')))
        abort();
    return 0;
}
