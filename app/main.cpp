/*
 * Hands control to runInstaller() and returns its result as exit status.
 */
#include "app/installerapp.h"

int main(int argc, char *argv[])
{
    return runInstaller(argc, argv);
}
