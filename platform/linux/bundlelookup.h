#pragma once

#include <QString>
#include <QUrl>

// Stands in for the platform's bundle query: an executable at
// "<Name>.app/Contents/MacOS/<program>" belongs to <Name>.app, and the result is
// that folder's file URL; any other executable has no bundle (empty URL).
QUrl bundleUrlForExecutable(const QString &executablePath);

// The running program's own executable, read from /proc/self/exe; it needs no
// application object.
QString runningExecutablePath();
