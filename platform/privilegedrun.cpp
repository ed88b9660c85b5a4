#include "privilegedrun.h"

void PrivilegedRun::finish(End how)
{
    if (endedAs)
        return;
    endedAs = how;
    emit ended(how);
}
