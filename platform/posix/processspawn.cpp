#include "processspawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

std::optional<pid_t> spawnProcess(const QByteArrayList &arguments)
{
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    char *environment[] = { nullptr };
    pid_t processId = 0;
    if (posix_spawn(&processId, argv.front(), nullptr, nullptr, argv.data(), environment) != 0)
        return std::nullopt;
    return processId;
}

std::optional<int> reapIfEnded(pid_t processId)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(processId, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
    return result > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
