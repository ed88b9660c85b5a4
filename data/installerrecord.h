#pragma once

#include <QString>

// Whether the installer record file exists: any kind of entry counts, and a
// symbolic link counts when its target exists. Its content is never read.
bool installerRecordExists(const QString &path);
