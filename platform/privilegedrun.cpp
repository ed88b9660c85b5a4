/*
 * Keeps the first end reported and ignores later ones.
 */
#include "privilegedrun.h"

void PrivilegedRun::finish(End how, int signal, const QByteArray &output)
{
    if (endedAs)
        return;
    endedAs = how;
    signalled = signal;
    written = output;
    emit ended(how);
}
