#pragma once

#include "platform/systemactions.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// The platform of a wizard under test. Every privileged command asked for is
// recorded, and run as the test says: as the installing user with no
// privileges at all (the test platform, which needs no root), or for real
// through pkexec. Restart requests are only counted, so no test can restart
// the machine.
class RecordingSystemActions : public SystemActions
{
public:
    enum Runner {
        AsCurrentUser, // /bin/sh -c <command> as this process's user
        EndsLate, // as AsCurrentUser, but the end is seen only when polled
        Refuses126, // runs nothing; ends as pkexec does when the prompt is dismissed
        Refuses127, // runs nothing; ends as pkexec does when polkit refuses
        Hangs, // runs nothing and never ends, as an unanswered prompt
        CannotStart, // as if the program could not be started
        Pkexec, // for real, as the installer runs it
        PkexecAsNobody, // for real, as uid and gid 65534, whom polkit may refuse
        // Its shell is killed before the command's first line, as the test
        // platform's run or for real as root.
        KilledAtOnce,
        PkexecKilledAtOnce,
    };

    explicit RecordingSystemActions(Runner runner = AsCurrentUser);
    ~RecordingSystemActions() override;

    QUrl applicationBundleUrl() const override { return QUrl(); }
    PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent) override;
    // The real platform's answer for the runs through pkexec; the test
    // platform's runs need nothing.
    QString missingForPrivilegedRun() const override;
    bool requestSystemRestart() override;

    // While this file exists, a run of the test platform goes on after its
    // script has ended, as a run whose last command lingers.
    QString lingerFile;

    // Called with each command before it is started, as the prompt shows it:
    // what an attacker does here, they do after the command was fixed and
    // before root reads anything.
    std::function<void(const QString &command)> beforeStart;

    QStringList privilegedCommands; // every command asked for, started or not
    int startedRuns = 0;
    int endedRuns = 0; // runs that have ended and whose process is reaped
    int restartRequests = 0;
    // How many runs had ended when each restart was requested.
    QList<int> endedRunsAtRestart;

    // Whether every process the test platform started has exited, seen or
    // not yet by its run.
    bool processesHaveExited() const;

private:
    PrivilegedRun *start(const QString &command, QObject *parent);
    PrivilegedRun *testRun(const QByteArrayList &arguments, bool looksRegularly, QObject *parent);

    QList<pid_t> testProcesses;

    const Runner runner;
    const std::unique_ptr<SystemActions> real;
};
