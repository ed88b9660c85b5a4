#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QWidget>

// What the ping probe saw of one window (see pingprobe.cpp for its output).
struct PingSummary
{
    struct LatePing
    {
        double sentMs = 0; // on monotonicMs()'s clock
        double waitMs = 0;
        bool answered = false;
    };

    bool valid = false; // the summary line was read
    int sent = 0;
    int replies = 0;
    double longestMs = 0;
    int late = 0;
    int unanswered = 0;
    QList<LatePing> latePings;
};

// Milliseconds on the clock the probe stamps its pings with (CLOCK_MONOTONIC).
double monotonicMs();

// The probe's standard output, read; invalid without a summary line.
PingSummary readPingSummary(const QByteArray &output);

// The ping probe run against one window of this process, from start() until
// stop(). It is a process of its own, so that our event loop answers its pings
// and nothing else does. Both wait with the event loop running.
class WindowPingProbe
{
public:
    explicit WindowPingProbe(const QString &program);
    ~WindowPingProbe();

    // Once it returns true the probe is pinging the window.
    [[nodiscard]] bool start(WId window);
    // Stops the pings and waits for the replies still due; the failure, if
    // any, is in errorText().
    PingSummary stop();

    QString errorText() const { return error; }

private:
    const QString program;
    QProcess process;
    QString error;
};
