#include "platform/imagedecode/ScaledDecode.h"

#include "platform/imagedecode/HeifDecode.h"

#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <limits>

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

int boundOf(int side)
{
    return side > 0 ? side : std::numeric_limits<int>::max();
}

} // namespace

QSize fitWithin(QSize source, QSize box)
{
    if (source.isEmpty())
        return {0, 0};
    const int width = boundOf(box.width());
    const int height = boundOf(box.height());
    if (source.width() <= width && source.height() <= height)
        return source;
    const double scale = std::min(double(width) / source.width(), double(height) / source.height());
    // Rounded, then clamped: rounding may not push a side past the box.
    return {std::clamp(int(source.width() * scale + 0.5), 1, width),
            std::clamp(int(source.height() * scale + 0.5), 1, height)};
}

bool isTooLargeToDecode(QSize stored, bool jpegScaling)
{
    return !jpegScaling && qint64(stored.width()) * qint64(stored.height()) > kMaxDecodePixels;
}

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

QImage readScaled(QImageReader& reader, const DecodeTarget& target, int exifOrientation, QString* error)
{
    reader.setAutoTransform(exifOrientation == 0);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        *error = QStringLiteral("unreadable image: %1").arg(reader.errorString());
        return QImage();
    }
    if (isTooLargeToDecode(stored, reader.format() == "jpeg")) {
        *error = QStringLiteral("image too large to decode: %1 x %2 pixels").arg(stored.width()).arg(stored.height());
        return QImage();
    }
    const bool quarter = exifOrientation == 0
        ? reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
        : turnsQuarter(exifOrientation);
    const QSize upright = quarter ? stored.transposed() : stored;
    QSize wanted = target(upright);
    if (wanted.isEmpty())
        wanted = upright;
    // Given the final size, Qt's JPEG reader has libjpeg decode at the smallest M/8 scale that
    // still covers it and smooth-scales the rest of the way. Measured on 12-megapixel photos,
    // this runs at the speed of a bare 1/8 decode: asking for the exact DCT size and scaling
    // ourselves, or a fast IDCT without fancy upsampling, gained nothing measurable.
    if (wanted != upright)
        reader.setScaledSize(quarter ? wanted.transposed() : wanted);

    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("cannot decode image: %1").arg(reader.errorString());
        return QImage();
    }
    return exifOrientation != 0 ? orientedImage(image, exifOrientation) : image;
}

QImage fittedInto(const QImage& image, QSize box)
{
    const QSize fitted = fitWithin(image.size(), box);
    if (image.isNull() || fitted == image.size())
        return image;
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage readFitted(QImageReader& reader, QSize box, int exifOrientation, QString* error)
{
    const QImage image = readScaled(reader, [box](QSize upright) { return fitWithin(upright, box); },
                                    exifOrientation, error);
    // A transformation the header did not announce can leave the image too large.
    return fittedInto(image, box);
}

QImage readFileScaled(const QString& path, const DecodeTarget& target, QString* error)
{
    if (HeifDecode::isHeifFile(path))
        return HeifDecode::readScaled(path, target, error);
    QImageReader reader(path);
    return readScaled(reader, target, 0, error);
}
