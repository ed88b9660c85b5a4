#include "reapedrun.h"

#include "processspawn.h"

#include <QTimer>

#include <cerrno>
#include <sys/wait.h>

namespace {

class ReapedRun : public PrivilegedRun
{
public:
    ReapedRun(pid_t processId, std::function<End(int)> endFromStatus, QObject *parent)
        : PrivilegedRun(parent)
        , processId(processId)
        , endFromStatus(std::move(endFromStatus))
        , timer(new QTimer(this))
    {
        connect(timer, &QTimer::timeout, this, &ReapedRun::poll);
        timer->start(200);
    }

    void poll() override
    {
        if (hasEnded())
            return;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(processId, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == 0)
            return;
        timer->stop();
        // Gone already (reaped elsewhere) counts as ended without a status.
        finish(result > 0 && WIFEXITED(status) ? endFromStatus(WEXITSTATUS(status)) : End::Finished);
    }

private:
    const pid_t processId;
    const std::function<End(int)> endFromStatus;
    QTimer *timer;
};

} // namespace

PrivilegedRun *startReapedRun(const QByteArrayList &arguments,
                              std::function<PrivilegedRun::End(int exitStatus)> endFromStatus, QObject *parent)
{
    pid_t processId = 0;
    if (!spawnProcess(arguments, processId))
        return nullptr;
    return new ReapedRun(processId, std::move(endFromStatus), parent);
}
