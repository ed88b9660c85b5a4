#pragma once

#include <QPixmap>

class QFont;

// Paints "Product <version>" above "Installer <build>" at the lower left of
// the picture, the second line flush with its lower edge, 3 px between them.
QPixmap paintVersionLines(const QPixmap &picture, const QFont &font, const QString &productLine,
                          const QString &installerLine);
