#pragma once

#include <QString>

class QProcess;

// Another local user on the machine (uid and gid 65534, no groups), playing the
// attacker: runs a shell command as that user, as they could at their own
// shell. Needs root, and a private mount namespace so that what they plant in
// /tmp stays in the test (tests/services/with-polkit.sh --private-tmp).
namespace OtherUser {

constexpr uint id = 65534;

// Runs the command with /bin/sh -c and waits for it; its exit status, or -1
// when it could not run or took longer than 30 s.
int run(const QString &command);

// Starts the command in the background, as the other user; the caller waits
// for it or kills it.
void start(QProcess &shell, const QString &command);

} // namespace OtherUser
