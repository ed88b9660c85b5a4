/*
 * Records each privileged command and then has it run the way the chosen runner says. The public
 * call stores the command, calls the hook and passes it to start, which picks a shell of the
 * current user, a run without a process, no run at all, or the real platform. Shell runs go
 * through testRun, which spawns the process, keeps its id and wraps it in a TestRun; that run
 * polls, reaps the process and reports the end, which moves the counters on. processesHaveExited
 * looks at the same ids without reaping, so it never takes an end away from its run.
 */
#include "recordingsystemactions.h"

#include "platform/linux/privilegedrunner.h"
#include "platform/posix/processspawn.h"
#include "platform/posix/reapedrun.h"
#include "platform/posix/runoutput.h"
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
    TestRun(pid_t processId, std::unique_ptr<RunOutput> output, bool looksRegularly, QObject *parent)
        : PrivilegedRun(parent)
        , processId(processId)
        , output(std::move(output))
    {
        // An id of 0 stands for a run without a process, which has nothing to look for. The timer
        // is a child of the run and goes with it.
        if (looksRegularly && processId > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &TestRun::poll);
            timer->start(50);
        }
    }

    void poll() override
    {
        // After the end the process is reaped and the system may give its id to another, so it
        // must not be waited for again.
        if (hasEnded() || processId <= 0)
            return;
        output->read();
        if (const std::optional<ProcessEnd> end = reapIfEnded(processId)) {
            // Picks up what was written between the read above and the exit; without it the
            // reported text could lack the last lines.
            output->read();
            // A real exit status goes through pkexecRunEnd, the same mapping the run as nobody
            // uses. A negative one means there was none, so the end is Finished and the signal
            // goes along with it.
            finish(end->exitStatus >= 0 ? pkexecRunEnd(end->exitStatus) : End::Finished, end->signal, output->text());
        }
    }

private:
    const pid_t processId;
    const std::unique_ptr<RunOutput> output;
};

} // namespace

PrivilegedRun *RecordingSystemActions::testRun(const QByteArrayList &arguments, bool looksRegularly, QObject *parent)
{
    pid_t processId = 0;
    auto output = std::make_unique<RunOutput>();
    if (!arguments.isEmpty()) {
        const std::optional<pid_t> spawned = spawnProcess(arguments, output->writingEnd());
        // Closed before the check below, so that a failed spawn does not leave it open either.
        output->closeWritingEnd();
        if (!spawned)
            return nullptr;
        processId = *spawned;
        testProcesses.append(processId);
    }
    return new TestRun(processId, std::move(output), looksRegularly, parent);
}

bool RecordingSystemActions::processesHaveExited() const
{
    for (const pid_t processId : testProcesses) {
        // Looks without reaping: the run is still to see the end itself.
        siginfo_t info = {};
        // With WNOHANG a child still running gives result 0 and leaves si_pid at 0, which is why
        // info starts zeroed. A process its run has reaped already gives -1 and so counts as
        // exited.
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
    // Recorded before anything is started, so a command that CannotStart turns down is in the list
    // too.
    privilegedCommands.append(command);
    if (beforeStart)
        beforeStart(command);
    PrivilegedRun *run = start(command, parent);
    if (run) {
        ++startedRuns;
        // The run is the context object, so the connection goes with it. The lambda writes to this
        // object, which therefore has to be alive when the run ends.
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
        // The newline puts the loop on a line of its own, whatever the command's last line looks
        // like.
        if (!lingerFile.isEmpty())
            script += QStringLiteral("\nwhile [ -e %1 ]; do sleep 0.05; done").arg(shellQuoted(lingerFile));
        // Both runners share the script; only AsCurrentUser gets the timer that notices the end.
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
    case KilledAtOnce:
        return testRun({ "/bin/sh", "-c", "kill -KILL $$\n" + command.toLocal8Bit() }, true, parent);
    case PkexecKilledAtOnce:
        return real->runWithAdministratorPrivileges(QStringLiteral("kill -KILL $$\n") + command, parent);
    case PkexecAsNobody:
        // setpriv execs pkexec in place, so the wizard reaps pkexec itself and
        // sees its exit status.
        return startReapedRun({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                "/usr/bin/pkexec", "/bin/sh", "-c", command.toLocal8Bit() },
                              pkexecRunEnd, parent);
    }
    return nullptr;
}

QString RecordingSystemActions::missingForPrivilegedRun() const
{
    return runner == Pkexec || runner == PkexecAsNobody || runner == PkexecKilledAtOnce
        ? real->missingForPrivilegedRun()
        : QString();
}

bool RecordingSystemActions::requestSystemRestart()
{
    ++restartRequests;
    // A test can tell from this whether a restart came too early: a 0 here after one started run
    // means it was requested while that run was still going.
    endedRunsAtRestart.append(endedRuns);
    return true;
}
