#pragma once

#include "install/log/installationlog.h"
#include "install/log/logfiles.h"
#include "install/log/logreader.h"

#include <QString>
#include <QTimer>

#include <memory>

class LogView;

// What one tick of the log monitor found.
struct LogTick
{
    RunEnd end = RunEnd::None;
    // All the log there was has been read: nothing of it waits for a later
    // turn.
    bool readToEnd = false;
};

// The log monitor's ticks. Each takes over only what the raw log gained since
// the last, a megabyte at a time, in turns of the event loop of their own
// when more came: it goes to the view, which keeps the log's end, and to the
// two copies "installer.log" and "installer.html" in copyFolder, whose ends
// are rewritten; the monitor itself keeps only the log's last characters and
// where each marker could first occur. A tick decides about the end once all
// the log is read. When a marker ends it, the copies are rewritten in place
// without the marker from where it could first occur, a few megabytes a turn,
// and the view from there; the end is reported once that is done.
//
// A raw log that shrank or was replaced is read whole again and taken over
// when its text is not empty and of another length than the log taken over;
// it is counted first, then read again.
//
// Once the log's writer has gone, nothing will complete a character split at
// the log's end: it is taken over as it stands.
class LogMonitor
{
public:
    LogMonitor(const QString &rawLogPath, LogView &view, const QString &copyFolder = QStringLiteral("/tmp"));
    ~LogMonitor();

    LogTick tick(bool archiveGone, bool writerGone = false);

    // Where the copies are, or empty for one that could not be written.
    QString logCopyPath() const { return logCopy.path(); }
    QString pageCopyPath() const { return pageCopy.path(); }

private:
    enum class Mode { Following, Counting, Removing, Ended };

    bool readSome(); // false when the log was read to its end
    void readOn();
    void take(const QString &text);
    void restart();
    void startRemoval(RunEnd end);
    bool removeSome(); // false when the removal is done
    void showCopies();

    LogReader reader;
    LogView &view;
    LogCopy logCopy;
    LogCopy pageCopy;
    QTimer more; // reads on in the turns between ticks
    Mode mode = Mode::Following;
    RunEnd ended = RunEnd::None;
    qint64 taken = 0; // characters of the log taken over
    qint64 counted = 0; // of the log read anew
    QString recent; // the log's last characters
    MarkerStart finishedStart { finishedMarker() };
    MarkerStart abortedStart { abortedMarker() };

    // The removal of the marker that ended the run.
    struct Removal;
    std::unique_ptr<Removal> removal;
};
