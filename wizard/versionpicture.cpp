/*
 * Draws two text lines onto a copy of a picture and centres a picture vertically, both measuring
 * in device-independent pixels.
 */
#include "versionpicture.h"

#include <QFontMetrics>
#include <QPainter>

QPixmap paintVersionLines(const QPixmap &picture, const QFont &font, const QString &productLine,
                          const QString &installerLine, qreal devicePixelRatio)
{
    // Laid out in the picture's own size; the pixels follow the ratio.
    const QSize size = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
    const int lineHeight = QFontMetrics(font).height();

    QPixmap painted(size * devicePixelRatio);
    painted.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined contents, which would show through transparent parts of
    // the picture.
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), picture);
    painter.setFont(font);
    // With height 100 and line height 12, the lines start at 73 and 88.
    painter.drawText(QRect(5, size.height() - 3 - 2 * lineHeight, size.width(), lineHeight), Qt::AlignLeft,
                     productLine);
    painter.drawText(QRect(5, size.height() - lineHeight, size.width(), lineHeight), Qt::AlignLeft, installerLine);
    painter.end();
    return painted;
}

int backgroundPictureTop(int windowHeight, const QPixmap &picture)
{
    // Negative for a picture taller than the window: 400 and 500 give -50.
    return (windowHeight - qRound(picture.height() / picture.devicePixelRatio())) / 2;
}
