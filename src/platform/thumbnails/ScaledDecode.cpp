#include "platform/thumbnails/ScaledDecode.h"

#include "platform/thumbnails/Thumbnailer.h"

#include <QImageReader>
#include <QTransform>

namespace {

// Orientations 5 to 8 store the picture turned by a quarter.
bool turnsQuarter(int exifOrientation)
{
    return exifOrientation >= 5 && exifOrientation <= 8;
}

int rotationOf(int exifOrientation)
{
    switch (exifOrientation) {
    case 3:
    case 4:
        return 180;
    case 5:
    case 8:
        return 270;
    case 6:
    case 7:
        return 90;
    default:
        return 0;
    }
}

bool mirrorsFirst(int exifOrientation)
{
    return exifOrientation == 2 || exifOrientation == 4 || exifOrientation == 5
        || exifOrientation == 7;
}

} // namespace

QImage orientedImage(const QImage& image, int exifOrientation)
{
    if (image.isNull() || exifOrientation < 2 || exifOrientation > 8)
        return image;
    QImage result = image;
    if (exifOrientation == 4) // a vertical flip is a horizontal one turned by a half
        return result.mirrored(false, true);
    if (mirrorsFirst(exifOrientation))
        result = result.mirrored(true, false);
    const int degrees = rotationOf(exifOrientation);
    if (degrees != 0)
        result = result.transformed(QTransform().rotate(degrees));
    return result;
}

QImage readFitted(QImageReader& reader, QSize box, int exifOrientation, QString* error)
{
    reader.setAutoTransform(exifOrientation == 0);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        *error = QStringLiteral("unreadable image: %1").arg(reader.errorString());
        return QImage();
    }
    const bool quarter = exifOrientation == 0
        ? reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
        : turnsQuarter(exifOrientation);
    const QSize upright = quarter ? stored.transposed() : stored;
    const QSize target = Thumbnailer::fittedSize(upright, box);
    // Given the final size, Qt's JPEG reader has libjpeg decode at the smallest M/8 scale that
    // still covers it and smooth-scales the rest of the way. Measured on 12-megapixel photos,
    // this runs at the speed of a bare 1/8 decode: asking for the exact DCT size and scaling
    // ourselves, or a fast IDCT without fancy upsampling, gained nothing measurable.
    if (target != upright)
        reader.setScaledSize(quarter ? target.transposed() : target);

    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("cannot decode image: %1").arg(reader.errorString());
        return QImage();
    }
    if (exifOrientation != 0)
        image = orientedImage(image, exifOrientation);
    // A transformation the header did not announce can leave the image too large.
    const QSize fitted = Thumbnailer::fittedSize(image.size(), box);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
