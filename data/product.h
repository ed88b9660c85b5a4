#pragma once

#include "common/buildsettings.h"

#include <QString>

// Constants of the product this installer carries.
namespace Product {

// Set once, as the build's project version.
inline QString version()
{
    return projectVersion();
}

// Its presence marks an existing installation; the installer never opens it.
inline QString installerRecordPath()
{
    return QStringLiteral("/Library/Preferences/net.corvalis.installer.tessaline.se.json");
}

} // namespace Product
