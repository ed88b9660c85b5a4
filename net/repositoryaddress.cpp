#include "repositoryaddress.h"

// Adds the "/" itself, so the base address is expected without a trailing one.
QUrl repositoryFileUrl(const QString &baseUrl, const QString &path)
{
    return QUrl(baseUrl + QLatin1Char('/') + path, QUrl::TolerantMode);
}
