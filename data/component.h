#pragma once

#include <QString>

// The files of a build, in the order they are downloaded; the value is the
// stage number the download page shows.
enum class Component { Archive, InstallScript, UninstallScript, UpgradeScript };

inline constexpr int componentCount = 4;

// The record keys naming the components' files, in the same order.
inline constexpr const char *componentFileKeys[componentCount] = { "binary", "install", "uninstall", "upgrade" };

inline QString componentKey(Component component)
{
    return QLatin1String(componentFileKeys[int(component)]);
}
