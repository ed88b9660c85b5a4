/*
 * Starts a program with its output going to a pipe, and follows it with a timer until it ends.
 * Each poll empties the pipe and then asks whether the child has ended; if so, the status is
 * turned into an End and passed to finish() with the signal and the text.
 */
#include "reapedrun.h"

#include "processspawn.h"
#include "runoutput.h"

#include <QTimer>

#include <memory>

namespace {

class ReapedRun : public PrivilegedRun
{
public:
    ReapedRun(pid_t processId, std::unique_ptr<RunOutput> output, std::function<End(int)> endFromStatus,
              QObject *parent)
        : PrivilegedRun(parent)
        , processId(processId)
        , output(std::move(output))
        , endFromStatus(std::move(endFromStatus))
        , timer(new QTimer(this))
    {
        connect(timer, &QTimer::timeout, this, &ReapedRun::poll);
        timer->start(200);
    }

    void poll() override
    {
        // A further poll after the end must not reap again: the id is no longer this child's.
        if (hasEnded())
            return;
        // Read while the child still runs, or it could block on a full pipe and never end.
        output->read();
        const std::optional<ProcessEnd> end = reapIfEnded(processId);
        if (!end)
            return;
        timer->stop();
        // All it wrote is in the pipe by now.
        output->read();
        // Ended by a signal, or gone already, counts as finished.
        finish(end->exitStatus >= 0 ? endFromStatus(end->exitStatus) : End::Finished, end->signal, output->text());
    }

private:
    const pid_t processId;
    const std::unique_ptr<RunOutput> output;
    const std::function<End(int)> endFromStatus;
    QTimer *timer;
};

} // namespace

PrivilegedRun *startReapedRun(const QByteArrayList &arguments,
                              std::function<PrivilegedRun::End(int exitStatus)> endFromStatus, QObject *parent)
{
    auto output = std::make_unique<RunOutput>();
    const std::optional<pid_t> processId = spawnProcess(arguments, output->writingEnd());
    // Closed whether or not the start worked: while this copy is open, the pipe never reaches its
    // end of file.
    output->closeWritingEnd();
    if (!processId)
        return nullptr;
    return new ReapedRun(*processId, std::move(output), std::move(endFromStatus), parent);
}
