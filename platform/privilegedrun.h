#pragma once

#include <QObject>

#include <optional>

// A command running with administrator rights, started by SystemActions. The
// installer never waits for it: the object tells when the run has ended and
// how, on its own or when polled.
class PrivilegedRun : public QObject
{
    Q_OBJECT

public:
    enum class End {
        Finished, // the command ran and ended, whatever its own status or the signal that ended it
        Refused, // the authorisation was refused or dismissed: nothing ran
        CouldNotStart, // authorised, but the command itself could not be started
    };
    Q_ENUM(End)

    using QObject::QObject;

    bool hasEnded() const { return endedAs.has_value(); }

    // Once it has ended: the signal that ended the process (0 for none), and
    // the first kilobytes of what it wrote on its standard output and error
    // (the authorisation's own messages, and whatever the command said before
    // it had a log). That text is the process's word only: it decides nothing
    // about how the run went.
    int endSignal() const { return signalled; }
    QByteArray output() const { return written; }

    // Looks at once instead of at the next regular look; emits ended() if
    // the run has ended since.
    virtual void poll() = 0;

signals:
    // Emitted once.
    void ended(PrivilegedRun::End how);

protected:
    // For the implementations: records the end and emits ended() once.
    void finish(End how, int signal = 0, const QByteArray &output = QByteArray());

private:
    std::optional<End> endedAs;
    int signalled = 0;
    QByteArray written;
};
