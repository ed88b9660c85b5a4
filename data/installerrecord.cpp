/*
 * Answers from a file system lookup alone, without opening the file.
 */
#include "installerrecord.h"

#include <QFileInfo>

bool installerRecordExists(const QString &path)
{
    return QFileInfo::exists(path);
}
