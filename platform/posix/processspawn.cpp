/*
 * Starts a process with posix_spawn, and later collects its end with a waitpid that does not
 * block. The id from spawnProcess is what reapIfEnded takes; once that has returned an end, the id
 * must not be used again, as the system may give it to another process.
 */
#include "processspawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

std::optional<pid_t> spawnProcess(const QByteArrayList &arguments, int output)
{
    std::vector<char *> argv;
    // The pointers lead into the caller's byte arrays, which must stay unchanged until posix_spawn
    // returns.
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    char *environment[] = { nullptr };
    pid_t processId = 0;
    if (output < 0) {
        // posix_spawn searches no PATH, so the first argument must be the program's path.
        if (posix_spawn(&processId, argv.front(), nullptr, nullptr, argv.data(), environment) != 0)
            return std::nullopt;
        return processId;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return std::nullopt;
    const bool started = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0
        && posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO) == 0
        && posix_spawn(&processId, argv.front(), &actions, nullptr, argv.data(), environment) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return std::nullopt;
    return processId;
}

std::optional<ProcessEnd> reapIfEnded(pid_t processId)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(processId, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    if (result > 0 && WIFEXITED(status))
        return ProcessEnd { WEXITSTATUS(status), 0 };
    // A child ended by SIGKILL gives -1 and 9; a failed waitpid gives -1 and 0.
    return ProcessEnd { -1, result > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0 };
}
