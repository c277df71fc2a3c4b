/*
 * Loads a theme icon once per scale, paints the colour through its alpha and gathers both pictures
 * in one QIcon.
 */
#include "preferences/PreferenceIcons.h"

#include "platform/icons/IconTheme.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace PreferenceIcons {

QIcon symbolicIcon(const QString& iconName, const QColor& colour, int side)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QImage image = IconTheme::shared().loadIcon({iconName}, QSize(side, side) * scale);
        if (image.isNull())
            return QIcon();
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The symbolic icon's own colour is replaced, its shape (alpha) kept.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
        painter.end();
        QPixmap pixmap = QPixmap::fromImage(image);
        // With side 24, scale 2 asks for 48 pixels; the ratio makes them count as 24 points, where
        // otherwise the picture would pass for a larger icon.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace PreferenceIcons
