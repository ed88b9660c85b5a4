/*
 * Spawns systemctl to reboot; true means it started, not that it succeeded.
 */
#include "systemrestart.h"

#include "platform/posix/processspawn.h"

bool requestSystemRestart()
{
    return spawnProcess({ "/usr/bin/systemctl", "reboot" }).has_value();
}
