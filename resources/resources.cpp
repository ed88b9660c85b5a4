/*
 * Registers the compiled-in resources on the first call only.
 */
#include "resources.h"

#include <QtGlobal>

static void initOnce()
{
    Q_INIT_RESOURCE(resources);
}

void initInstallerResources()
{
    static const bool initialised = (initOnce(), true);
    Q_UNUSED(initialised)
}
