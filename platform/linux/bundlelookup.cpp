/*
 * Finds the running program's path, and works out from the last folders of a path which bundle
 * holds it.
 */
#include "bundlelookup.h"

#include <QFileInfo>

QUrl bundleUrlForExecutable(const QString &executablePath)
{
    // Pure path arithmetic: the folders need not exist for the answer.
    const QFileInfo macOS(QFileInfo(executablePath).path());
    // For /opt/A.app/Contents/MacOS/a the three steps up end in MacOS, Contents and A.app.
    const QFileInfo contents(macOS.path());
    const QFileInfo bundle(contents.path());
    if (macOS.fileName() != QLatin1String("MacOS") || contents.fileName() != QLatin1String("Contents")
        || !bundle.fileName().endsWith(QLatin1String(".app")))
        return QUrl();
    return QUrl::fromLocalFile(bundle.filePath());
}

QString runningExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}
