// The log monitor's end rules on any raw log: the first byte chooses whether
// the online archive is gone and where the log is cut in two pieces; the end
// decided must agree with the markers, and the marker removed from the log
// streamed in two pieces, from where the marker could first occur, must give
// what removing it from the whole log, round after round, gives.
#include "install/log/installationlog.h"

#include <cstdint>
#include <cstdlib>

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
    const QString text = wholeLogText(QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    const int cut = std::min(int(data[0] >> 1), int(text.size()));

    const RunEnd end = runEnd(text.right(markerReach), archiveGone);
    const bool finished = endsWithMarker(text, finishedMarker());
    const bool aborted = endsWithMarker(text, abortedMarker());
    if ((end == RunEnd::Finished) != (finished || (!aborted && archiveGone)))
        abort();
    if ((end == RunEnd::Aborted) != (!finished && aborted))
        abort();

    for (const QString &marker : { finishedMarker(), abortedMarker() }) {
        QString whole = text;
        while (whole.contains(marker, Qt::CaseInsensitive))
            whole.remove(marker, Qt::CaseInsensitive);
        MarkerStart start(marker);
        start.add(LogPlace { 0, 0, 0 }, QStringView(text).left(cut));
        start.add(LogPlace { cut, 0, 0 }, QStringView(text).mid(cut));
        const int from = int(start.safeStart().text);
        if (start.found() != text.contains(marker, Qt::CaseInsensitive) || whole.left(from) != text.left(from))
            abort();
        MarkerRemoval removal(marker);
        QString removed = text.left(from);
        removal.add(QStringView(text).mid(from), removed);
        removal.finish(removed);
        if (removed != whole)
            abort();
    }
    if (logPageText(text).contains(QLatin1Char('\n')))
        abort();
    return 0;
}
