/*
 * Asks systemd to reboot; true only says that systemctl started.
 */
#include "systemrestart.h"

#include "install/processspawn.h"

bool requestSystemRestart(pid_t &processId)
{
    return spawnProcess({ "/usr/bin/systemctl", "reboot" }, processId);
}
