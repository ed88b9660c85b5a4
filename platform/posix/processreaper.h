#pragma once

#include <QObject>

#include <sys/types.h>

class QTimer;

// Waits for a started child without blocking the event loop, so that none is
// left as a zombie, and tells how it ended.
class ProcessReaper : public QObject
{
    Q_OBJECT

public:
    ProcessReaper(pid_t processId, QObject *parent);

    // Looks at once instead of at the next poll; emits ended() if it has.
    void poll();

signals:
    // The exit status, or -1 when a signal ended the process.
    void ended(int exitStatus);

private:
    pid_t processId;
    QTimer *timer;
};
