#include "versionpicture.h"

#include <QFontMetrics>
#include <QPainter>

QPixmap paintVersionLines(const QPixmap &picture, const QFont &font, const QString &productLine,
                          const QString &installerLine)
{
    QPixmap painted = picture;
    const int width = painted.width();
    const int height = painted.height();
    const int lineHeight = QFontMetrics(font).height();

    QPainter painter(&painted);
    painter.setFont(font);
    painter.drawText(QRect(5, height - 3 - 2 * lineHeight, width, lineHeight), Qt::AlignLeft, productLine);
    painter.drawText(QRect(5, height - lineHeight, width, lineHeight), Qt::AlignLeft, installerLine);
    painter.end();
    return painted;
}
