#pragma once

#include <QByteArray>

// What a run's process writes on its standard output and error, through a
// pipe that only that process holds open for writing once it has started (the
// pipe's ends are closed on exec, and this side's writing end is closed after
// the start). The first `limit` bytes are kept; the rest is read and dropped,
// so that the writer never waits on a full pipe.
class RunOutput
{
public:
    static constexpr int limit = 8192;

    RunOutput();
    ~RunOutput();
    RunOutput(const RunOutput &) = delete;
    RunOutput &operator=(const RunOutput &) = delete;

    // The descriptor to hand the process as its output; -1 when the pipe
    // could not be made, and the process is then started without one.
    int writingEnd() const { return writer; }
    // Once the process has started, or failed to.
    void closeWritingEnd();

    // Takes what has come, without waiting.
    void read();
    QByteArray text() const { return kept; }

private:
    int reader = -1;
    int writer = -1;
    QByteArray kept;
};
