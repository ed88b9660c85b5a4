/*
 * Appends Contents/Resources to the bundle's path: /A.app and /A.app/ both give
 * /A.app/Contents/Resources.
 */
#include "resourcesfolder.h"

QString resourcesFolderFor(const QUrl &bundleUrl)
{
    const QString bundlePath = bundleUrl.path(QUrl::FullyDecoded);
    const QString pattern = bundlePath.endsWith(QLatin1Char('/')) ? QStringLiteral("%1Contents/Resources")
                                                                  : QStringLiteral("%1/Contents/Resources");
    return pattern.arg(bundlePath);
}
