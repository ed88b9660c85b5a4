#include "recordingsystemactions.h"

#include "platform/linux/privilegedrunner.h"
#include "platform/posix/processspawn.h"
#include "platform/posix/reapedrun.h"
#include "testfiles.h"

#include <QTimer>

#include <sys/wait.h>

namespace {

// A run of the test platform: a process of this user, reaped like the real
// one; or none at all, which never ends.
class TestRun : public PrivilegedRun
{
public:
    // Without a regular look, the end is seen only when polled.
    TestRun(pid_t processId, bool looksRegularly, QObject *parent)
        : PrivilegedRun(parent)
        , processId(processId)
    {
        if (looksRegularly && processId > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &TestRun::poll);
            timer->start(50);
        }
    }

    void poll() override
    {
        if (hasEnded() || processId <= 0)
            return;
        if (const std::optional<int> status = reapIfEnded(processId))
            finish(*status >= 0 ? pkexecRunEnd(*status) : End::Finished);
    }

private:
    const pid_t processId;
};

} // namespace

PrivilegedRun *RecordingSystemActions::testRun(const QByteArrayList &arguments, bool looksRegularly, QObject *parent)
{
    pid_t processId = 0;
    if (!arguments.isEmpty()) {
        const std::optional<pid_t> spawned = spawnProcess(arguments);
        if (!spawned)
            return nullptr;
        processId = *spawned;
        testProcesses.append(processId);
    }
    return new TestRun(processId, looksRegularly, parent);
}

bool RecordingSystemActions::processesHaveExited() const
{
    for (const pid_t processId : testProcesses) {
        // Looks without reaping: the run is still to see the end itself.
        siginfo_t info = {};
        const int result = ::waitid(P_PID, id_t(processId), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid != processId)
            return false;
    }
    return true;
}

RecordingSystemActions::RecordingSystemActions(Runner runner)
    : runner(runner)
    , real(createSystemActions())
{
}

RecordingSystemActions::~RecordingSystemActions() = default;

PrivilegedRun *RecordingSystemActions::runWithAdministratorPrivileges(const QString &command, QObject *parent)
{
    privilegedCommands.append(command);
    if (beforeStart)
        beforeStart(command);
    PrivilegedRun *run = start(command, parent);
    if (run) {
        ++startedRuns;
        QObject::connect(run, &PrivilegedRun::ended, run, [this] { ++endedRuns; });
    }
    return run;
}

PrivilegedRun *RecordingSystemActions::start(const QString &command, QObject *parent)
{
    switch (runner) {
    case AsCurrentUser:
    case EndsLate: {
        QString script = command;
        if (!lingerFile.isEmpty())
            script += QStringLiteral("\nwhile [ -e %1 ]; do sleep 0.05; done").arg(shellQuoted(lingerFile));
        return testRun({ "/bin/sh", "-c", script.toLocal8Bit() }, runner == AsCurrentUser, parent);
    }
    case Refuses126:
        return testRun({ "/bin/sh", "-c", "exit 126" }, true, parent);
    case Refuses127:
        return testRun({ "/bin/sh", "-c", "exit 127" }, true, parent);
    case Hangs:
        return testRun({}, true, parent);
    case CannotStart:
        return nullptr;
    case Pkexec:
        return real->runWithAdministratorPrivileges(command, parent);
    case PkexecAsNobody:
        // setpriv execs pkexec in place, so the wizard reaps pkexec itself and
        // sees its exit status.
        return startReapedRun({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() },
                              pkexecRunEnd, parent);
    }
    return nullptr;
}

bool RecordingSystemActions::requestSystemRestart()
{
    ++restartRequests;
    endedRunsAtRestart.append(endedRuns);
    return true;
}
