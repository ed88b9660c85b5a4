#include "processspawn.h"

#include <spawn.h>
#include <vector>

bool spawnProcess(const QByteArrayList &arguments, pid_t &processId)
{
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    char *environment[] = { nullptr };
    return posix_spawn(&processId, argv.front(), nullptr, nullptr, argv.data(), environment) == 0;
}
