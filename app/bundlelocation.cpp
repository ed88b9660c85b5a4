/*
 * Works out paths around a bundle from folder names alone: an executable in Contents/MacOS belongs
 * to the folder above those two, and other places give an empty URL. For example,
 * /Apps/X.app/Contents/MacOS/x gives /Apps/X.app.
 */
#include "bundlelocation.h"

#include <QDir>
#include <QFileInfo>

QUrl bundleUrlForExecutable(const QString &executablePath)
{
    const QFileInfo executable(executablePath);
    const QDir macOS = executable.dir();
    if (macOS.dirName() != QLatin1String("MacOS"))
        return QUrl();
    QDir contents = macOS;
    if (!contents.cdUp() || contents.dirName() != QLatin1String("Contents"))
        return QUrl();
    QDir bundle = contents;
    if (!bundle.cdUp())
        return QUrl();
    return QUrl::fromLocalFile(bundle.path());
}

QString runningExecutablePath()
{
    // The kernel keeps this link to the running program, so its target does not depend on how the
    // program was called.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString resourcesFolderFor(const QUrl &bundleUrl)
{
    const QString bundlePath = bundleUrl.path(QUrl::FullyDecoded);
    const QString pattern = bundlePath.endsWith(QLatin1Char('/')) ? QStringLiteral("%1Contents/Resources")
                                                                  : QStringLiteral("%1/Contents/Resources");
    return pattern.arg(bundlePath);
}
