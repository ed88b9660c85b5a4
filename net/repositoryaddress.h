#pragma once

#include <QString>
#include <QUrl>

// A file below the repository: "<base>/<path>", read tolerantly so that blanks
// and the like are percent-encoded while a "/" in the path stays a separator.
QUrl repositoryFileUrl(const QString &baseUrl, const QString &path);
