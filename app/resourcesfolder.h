#pragma once

#include <QString>
#include <QUrl>

// "<bundle path>/Contents/Resources", the bundle path fully percent-decoded and
// joined with exactly one "/"; an empty URL gives "/Contents/Resources".
QString resourcesFolderFor(const QUrl &bundleUrl);
