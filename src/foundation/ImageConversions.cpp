/*
 * Decodes bytes into images, flattens images and icons to premultiplied 32-bit bitmaps and reduces
 * colours to RGB, passing a null image or invalid colour through as none.
 */
#include "foundation/ImageConversions.h"

#include <QPixmap>

QImage CGImageCreateFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    return QImage::fromData(data);
}

QImage AutoReleasedCGImageFromData(const QByteArray& data)
{
    return CGImageCreateFromData(data);
}

QImage CGImageCreateWithNSImage(const QImage& image)
{
    if (image.isNull())
        return QImage();
    QImage bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // convertToFormat keeps the source's ratio; without this reset a 200-pixel image at ratio 2
    // would count as 100 points wide.
    bitmap.setDevicePixelRatio(1.0);
    return bitmap;
}

QImage CGImageCreateWithNSImage(const QIcon& image)
{
    QSize widest;
    for (const QSize& size : image.availableSizes()) {
        if (size.width() > widest.width())
            widest = size;
    }
    if (widest.isEmpty())
        return QImage();
    return CGImageCreateWithNSImage(image.pixmap(widest, 1.0).toImage());
}

QColor CreateCGColorFromNSColor(const QColor& colour)
{
    if (!colour.isValid())
        return QColor();
    return colour.toRgb();
}
