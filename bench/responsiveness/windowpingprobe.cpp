/*
 * Runs the ping program as a child process and turns its standard output into a PingSummary.
 * start() launches it and consumes the "ready" line; stop() ends it and passes the rest of the
 * output to readPingSummary(). Both leave a message in error when they fail, and a later success
 * does not clear it.
 */
#include "windowpingprobe.h"

#include "eventloopwait.h"

#include <ctime>

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500000000 ns give 2500.0; fractions of a millisecond are kept.
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

PingSummary readPingSummary(const QByteArray &output)
{
    PingSummary summary;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "late 1200.5 80 answered" gives sentMs 1200.5, waitMs 80 and answered true; with another
        // last word the ping counts as unanswered.
        if (fields.size() == 4 && fields[0] == "late") {
            summary.latePings.append({ fields[1].toDouble(), fields[2].toDouble(), fields[3] == "answered" });
        } else if (fields.size() == 10 && fields[0] == "sent" && fields[2] == "replies" && fields[4] == "longest-ms"
                   && fields[6] == "late" && fields[8] == "unanswered") {
            summary.sent = fields[1].toInt();
            summary.replies = fields[3].toInt();
            summary.longestMs = fields[5].toDouble();
            summary.late = fields[7].toInt();
            summary.unanswered = fields[9].toInt();
            summary.valid = true;
        }
    }
    return summary;
}

WindowPingProbe::WindowPingProbe(const QString &program)
    : program(program)
{
}

WindowPingProbe::~WindowPingProbe()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
}

bool WindowPingProbe::start(WId window)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, { QStringLiteral("--window"), QString::number(window) });
    // It says "ready" once it watches the root window for the replies.
    const bool ready
        = waitUntil([this] { return process.state() == QProcess::NotRunning || process.canReadLine(); }, 10000);
    // An early exit ends the wait too, so the line itself has to be checked.
    if (ready && process.canReadLine() && process.readLine().trimmed() == "ready")
        return true;
    error = QStringLiteral("the probe did not start on window %1").arg(window);
    return false;
}

PingSummary WindowPingProbe::stop()
{
    // Either stops it: a closed standard input, or SIGTERM.
    process.closeWriteChannel();
    process.terminate();
    if (!waitUntil([this] { return process.state() == QProcess::NotRunning; }, 10000)) {
        error = QStringLiteral("the probe did not stop");
        return PingSummary();
    }
    const PingSummary summary = readPingSummary(process.readAll());
    // A normal exit without a summary line is also a failure, reported with exit status 0. The
    // summary is returned either way.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !summary.valid)
        error = QStringLiteral("the probe failed (exit status %1)").arg(process.exitCode());
    return summary;
}
