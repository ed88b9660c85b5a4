#pragma once

#include <QString>

// Constants of the product this installer carries.
namespace Product {

inline QString version()
{
    return QStringLiteral("4.0.4");
}

// Its presence marks an existing installation; the installer never opens it.
inline QString installerRecordPath()
{
    return QStringLiteral("/Library/Preferences/net.corvalis.installer.tessaline.se.json");
}

} // namespace Product
