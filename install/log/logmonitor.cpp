#include "logmonitor.h"

#include "common/toolkitcompat.h"
#include "install/log/logview.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

// Reading goes on for this long before the event loop gets its turn. A turn
// may follow a tick and a turn of the view before the window's events are
// read: together they stay under 50 ms (bench/responsiveness).
static const int turnMilliseconds = 8;
// The copies are rewritten this much at a time.
static const qint64 removalPiece = 1024 * 1024;

struct LogMonitor::Removal
{
    explicit Removal(const QString &marker)
        : marker(marker)
    {
    }

    MarkerRemoval marker;
    Utf8TextDecoder decoder;
    RunEnd end = RunEnd::None;
    LogPlace start;
    qint64 read = 0; // installer.log's bytes read, from where the removal started
    qint64 logEnd = 0; // installer.log's length before
    qint64 logWritten = 0;
    qint64 pageWritten = 0;
    qint64 shownFrom = 0; // where in the log `shown` starts
    QString shown; // the log's new text from there on, for the view
};

LogMonitor::LogMonitor(const QString &rawLogPath, LogView &view, const QString &copyFolder)
    : reader(rawLogPath)
    , view(view)
    , logCopy(copyFolder + QLatin1String("/installer.log"))
    , pageCopy(copyFolder + QLatin1String("/installer.html"))
{
    more.setSingleShot(true);
    more.setInterval(0);
    QObject::connect(&more, &QTimer::timeout, &more, [this] { readOn(); });
}

LogMonitor::~LogMonitor() = default;

void LogMonitor::showCopies()
{
    const auto where = [](const QString &path) {
        return path.isEmpty() ? QCoreApplication::translate("InstallerWizard", "(could not be written)") : path;
    };
    view.setCopiesLine(
        QCoreApplication::translate("InstallerWizard", "This log is also written to %1 and %2, readable only by you.")
            .arg(where(logCopy.path()), where(pageCopy.path())));
}

// A copy that failed a write has no path from then on: the view's line says
// so, and that is all.
void LogMonitor::take(const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray tail(logPageTail().data(), logPageTail().size());
    const bool pageStarted = pageCopy.size() > 0;
    const LogPlace at { taken, logCopy.size(), pageStarted ? pageCopy.size() - tail.size() : logPageHead().size() };
    finishedStart.add(at, text);
    abortedStart.add(at, text);
    taken += text.size();
    recent += text;
    if (recent.size() > 4 * markerReach)
        recent.remove(0, recent.size() - 2 * markerReach);
    view.append(text);
    const QByteArray utf8 = text.toUtf8();
    logCopy.replaceEnd(0, utf8);
    const QByteArray lines = logPageLines(utf8) + tail;
    if (pageStarted)
        pageCopy.replaceEnd(tail.size(), lines);
    else
        pageCopy.replaceEnd(0, QByteArray(logPageHead().data()) + lines);
    showCopies();
}

// The log taken over so far goes: a new one comes.
void LogMonitor::restart()
{
    taken = 0;
    recent.clear();
    finishedStart = MarkerStart(finishedMarker());
    abortedStart = MarkerStart(abortedMarker());
    view.replaceFrom(0, QString());
    logCopy.truncate(0);
    pageCopy.truncate(0);
    reader.restart();
}

bool LogMonitor::readSome()
{
    const LogReader::Text read = reader.read();
    if (read.whole && taken > 0 && mode == Mode::Following) {
        mode = Mode::Counting;
        counted = 0;
    } else if (read.whole && mode == Mode::Counting) {
        counted = 0;
    }
    if (mode == Mode::Counting) {
        counted += read.text.size();
        if (read.more)
            return true;
        // The log read anew is taken over when it is not empty and of another
        // length; it is read again from its start.
        if (counted != 0 && counted != taken) {
            restart();
            mode = Mode::Following;
            return true;
        }
        reader.restart();
        return false;
    }
    take(read.text);
    return read.more;
}

void LogMonitor::readOn()
{
    QElapsedTimer turn;
    turn.start();
    if (mode == Mode::Removing) {
        while (removeSome()) {
            if (turn.elapsed() >= turnMilliseconds) {
                more.start();
                return;
            }
        }
        return;
    }
    while (readSome()) {
        if (turn.elapsed() >= turnMilliseconds) {
            more.start();
            return;
        }
    }
}

LogTick LogMonitor::tick(bool archiveGone, bool writerGone)
{
    LogTick tick;
    if (mode == Mode::Ended) {
        tick.end = ended;
        tick.readToEnd = true;
        return tick;
    }
    if (mode == Mode::Removing) {
        readOn();
        if (mode == Mode::Ended) {
            tick.end = ended;
            tick.readToEnd = true;
        }
        return tick;
    }
    more.stop();
    QElapsedTimer turn;
    turn.start();
    while (readSome()) {
        if (turn.elapsed() >= turnMilliseconds) {
            // The end is decided once all is read.
            more.start();
            return tick;
        }
    }
    tick.readToEnd = true;
    if (mode == Mode::Counting)
        return tick;
    // Once the archive or the writer has gone nothing will finish a character
    // split at the end; until then such bytes stand after any marker, as their
    // replacement characters would in the whole log's text.
    if (archiveGone || writerGone)
        take(reader.finish());
    if (reader.holdsBytes())
        return tick;
    const RunEnd end = runEnd(recent, archiveGone);
    if (end == RunEnd::None)
        return tick;
    if (endsWithMarker(recent, finishedMarker()) || endsWithMarker(recent, abortedMarker())) {
        startRemoval(end);
        readOn();
        if (mode == Mode::Removing) {
            tick.readToEnd = false;
            return tick;
        }
    } else {
        mode = Mode::Ended;
        ended = end;
    }
    tick.end = ended;
    return tick;
}

// Every occurrence of the marker goes from the copies and the view; before
// where it could first occur nothing changes.
void LogMonitor::startRemoval(RunEnd end)
{
    const bool finished = end == RunEnd::Finished;
    removal = std::make_unique<Removal>(finished ? finishedMarker() : abortedMarker());
    removal->end = end;
    removal->start = (finished ? finishedStart : abortedStart).safeStart();
    removal->logEnd = logCopy.size();
    removal->logWritten = removal->start.logBytes;
    removal->pageWritten = removal->start.pageBytes;
    removal->shownFrom = removal->start.text;
    mode = Mode::Removing;
    if (logCopy.path().isEmpty()) {
        // No copy to read the log from: the view's text is all there is.
        const qint64 from = std::max(removal->start.text, view.start());
        QString text;
        removal->marker.add(QStringView(view.text()).mid(int(from - view.start())), text);
        removal->marker.finish(text);
        view.replaceFrom(from, text);
        mode = Mode::Ended;
        ended = end;
        removal.reset();
    }
}

bool LogMonitor::removeSome()
{
    Removal &r = *removal;
    const qint64 from = r.start.logBytes + r.read;
    const QByteArray bytes = logCopy.read(from, std::min(removalPiece, r.logEnd - from));
    r.read += bytes.size();
    const bool done = bytes.isEmpty() || from + bytes.size() >= r.logEnd;
    QString text;
    r.marker.add(r.decoder.decode(bytes), text);
    if (done)
        r.marker.finish(text);
    // Rewritten in place: what is written never passes what was read.
    const QByteArray logBytes = text.toUtf8();
    const QByteArray pageBytes = logPageLines(logBytes);
    logCopy.writeAt(r.logWritten, logBytes);
    r.logWritten += logBytes.size();
    if (r.pageWritten > 0 || pageCopy.size() > 0) {
        pageCopy.writeAt(r.pageWritten, pageBytes);
        r.pageWritten += pageBytes.size();
    }
    // The view needs no more than it keeps.
    r.shown += text;
    if (r.shown.size() > 2 * LogView::keptLength) {
        const int dropped = r.shown.size() - LogView::keptLength;
        r.shown.remove(0, dropped);
        r.shownFrom += dropped;
    }
    if (!done)
        return true;
    logCopy.truncate(r.logWritten);
    if (pageCopy.size() > 0) {
        const QByteArray tail(logPageTail().data(), logPageTail().size());
        pageCopy.writeAt(r.pageWritten, tail);
        pageCopy.truncate(r.pageWritten + tail.size());
    }
    // Back at their paths, should they have gone meanwhile.
    logCopy.replaceEnd(0, QByteArray());
    pageCopy.replaceEnd(0, QByteArray());
    view.replaceFrom(r.shownFrom, r.shown);
    showCopies();
    mode = Mode::Ended;
    ended = r.end;
    removal.reset();
    return false;
}
