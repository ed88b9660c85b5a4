#include "reapedrun.h"

#include "processspawn.h"

#include <QTimer>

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
        const std::optional<int> status = reapIfEnded(processId);
        if (!status)
            return;
        timer->stop();
        // Ended by a signal, or gone already, counts as finished.
        finish(*status >= 0 ? endFromStatus(*status) : End::Finished);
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
    const std::optional<pid_t> processId = spawnProcess(arguments);
    if (!processId)
        return nullptr;
    return new ReapedRun(*processId, std::move(endFromStatus), parent);
}
