#pragma once

#include <QPixmap>

class QFont;

// Paints "Product <version>" above "Installer <build>" at the lower left of
// the picture, the second line flush with its lower edge, 3 px between them.
// The result has the screen's device pixel ratio and its lines are drawn at
// that resolution: a picture painted 1:1 and scaled up by the screen would show
// them soft.
QPixmap paintVersionLines(const QPixmap &picture, const QFont &font, const QString &productLine,
                          const QString &installerLine, qreal devicePixelRatio = 1);

// Where the wizard's background picture starts, centred in a window of the
// given height by the height it shows at on the screen.
int backgroundPictureTop(int windowHeight, const QPixmap &picture);
