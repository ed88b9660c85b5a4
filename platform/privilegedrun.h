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
        Finished, // the command ran and ended, whatever its own status
        Refused, // the authorisation was refused or dismissed: nothing ran
        CouldNotStart, // authorised, but the command itself could not be started
    };
    Q_ENUM(End)

    using QObject::QObject;

    bool hasEnded() const { return endedAs.has_value(); }

    // Looks at once instead of at the next regular look; emits ended() if
    // the run has ended since.
    virtual void poll() = 0;

signals:
    // Emitted once.
    void ended(PrivilegedRun::End how);

protected:
    // For the implementations: records the end and emits ended() once.
    void finish(End how);

private:
    std::optional<End> endedAs;
};
