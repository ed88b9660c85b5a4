/*
 * Polls one child process with waitpid every 200 ms and reports its end through ended(). The timer
 * doubles as the state: once it is stopped, poll() does nothing.
 */
#include "processreaper.h"

#include <QTimer>

#include <cerrno>
#include <sys/wait.h>

ProcessReaper::ProcessReaper(pid_t processId, QObject *parent)
    : QObject(parent)
    , processId(processId)
    , timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &ProcessReaper::poll);
    timer->start(200);
}

void ProcessReaper::poll()
{
    if (!timer->isActive())
        return;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(processId, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return;
    // Stopped before the signal, so that a slot calling poll() again cannot cause a second
    // ended().
    timer->stop();
    // Gone already (reaped elsewhere) counts as ended without a status.
    emit ended(result > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}
