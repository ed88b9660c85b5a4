#include "systemrestart.h"

#include "platform/posix/processspawn.h"

bool requestSystemRestart()
{
    pid_t processId = 0;
    return spawnProcess({ "/usr/bin/systemctl", "reboot" }, processId);
}
