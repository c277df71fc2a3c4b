#include "platform/thumbnails/EmbeddedPreviews.h"

#include "platform/exiv2/Exiv2Setup.h"
#include "platform/imagedecode/ScaledDecode.h"
#include "platform/thumbnails/Thumbnailer.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include <cmath>

namespace {

// How far a preview's shape may stray from the image's and still stand for it: a camera's
// previews differ by a rounded pixel, a cropped edit's stale preview by far more.
constexpr double kShapeTolerance = 0.01;

bool turnsByQuarter(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize previewUpright(const Exiv2::PreviewProperties& preview, int orientation)
{
    const QSize stored(int(preview.width_), int(preview.height_));
    return turnsByQuarter(orientation) ? stored.transposed() : stored;
}

int validOrientation(long value)
{
    return value >= 1 && value <= 8 ? int(value) : 0;
}

// Raw files: any tag exiv2 knows, the makers' own included. 0 when there is none.
int anyOrientation(const Exiv2::ExifData& exif)
{
    const auto found = Exiv2::orientation(exif);
    return found == exif.end() || found->count() == 0 ? 0 : validOrientation(found->toLong());
}

// JPEGs: the one tag the image decoder turns the main image by, so that preview and decode agree.
// 1 when there is none.
int imageOrientation(const Exiv2::ExifData& exif)
{
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    const int orientation = found == exif.end() || found->count() == 0 ? 0 : validOrientation(found->toLong());
    return orientation == 0 ? 1 : orientation;
}

// The smallest preview that reaches the box on a side (so it only ever shrinks), else the largest
// one: the list comes sorted by pixel count, smallest first. Previews of unknown size are the
// last resort. -1 for an empty list.
int bestAvailablePreview(const Exiv2::PreviewPropertiesList& previews, QSize box, int orientation)
{
    int largestKnown = -1;
    for (int i = 0; i < int(previews.size()); ++i) {
        const QSize size = previewUpright(previews[size_t(i)], orientation);
        if (size.isEmpty())
            continue;
        if (size.width() >= box.width() || size.height() >= box.height())
            return i;
        largestKnown = i;
    }
    return largestKnown >= 0 ? largestKnown : int(previews.size()) - 1;
}

bool sameShape(QSize a, QSize b)
{
    const double aspectA = double(a.width()) / a.height();
    const double aspectB = double(b.width()) / b.height();
    return std::abs(aspectA - aspectB) <= kShapeTolerance * aspectB;
}

// The smallest preview of the image's shape that covers target on both sides; -1 when none does.
int previewStandingFor(const Exiv2::PreviewPropertiesList& previews, QSize upright, QSize target,
                       int orientation)
{
    for (int i = 0; i < int(previews.size()); ++i) {
        const QSize size = previewUpright(previews[size_t(i)], orientation);
        if (!size.isEmpty() && size.width() >= target.width() && size.height() >= target.height()
            && sameShape(size, upright))
            return i;
    }
    return -1;
}

QImage decodedPreview(const Exiv2::PreviewManager& manager, const Exiv2::PreviewProperties& properties,
                      const DecodeTarget& target, int orientation, QString* reason)
{
    const Exiv2::PreviewImage preview = manager.getPreviewImage(properties);
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.pData()),
                                              qsizetype(preview.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QString error;
    const QImage image = readScaled(reader, target, orientation, &error);
    if (image.isNull())
        *reason = QStringLiteral("preview: %1").arg(error);
    return image;
}

} // namespace

QImage embeddedPreviewThumbnail(const QString& path, QSize box, PreviewUse use, QString* reason)
{
    Exiv2Setup::ensureReady();
    box = Thumbnailer::normalizedBox(box);
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    if (!file.get()) {
        *reason = QStringLiteral("not a file exiv2 can read");
        return QImage();
    }
    const bool standsForImage = use == PreviewUse::StandsForImage;
    if (standsForImage && file->imageType() != Exiv2::ImageType::jpeg) {
        *reason = QStringLiteral("not a JPEG");
        return QImage();
    }
    file->readMetadata();
    const Exiv2::PreviewManager manager(*file);
    const Exiv2::PreviewPropertiesList previews = manager.getPreviewProperties();

    if (!standsForImage) {
        const int orientation = anyOrientation(file->exifData());
        const int index = bestAvailablePreview(previews, box, orientation);
        if (index < 0) {
            *reason = QStringLiteral("no embedded preview");
            return QImage();
        }
        // The raw file's orientation rules; without one the preview's own, if any, is used.
        const DecodeTarget fitted = [box](QSize upright) { return fitWithin(upright, box); };
        // A transformation the header did not announce can leave the image too large.
        return fittedInto(decodedPreview(manager, previews[size_t(index)], fitted, orientation, reason), box);
    }

    const int orientation = imageOrientation(file->exifData());
    const QSize stored(file->pixelWidth(), file->pixelHeight());
    const QSize upright = turnsByQuarter(orientation) ? stored.transposed() : stored;
    const QSize target = fitWithin(upright, box);
    const int index = upright.isEmpty() ? -1 : previewStandingFor(previews, upright, target, orientation);
    if (index < 0) {
        *reason = QStringLiteral("no embedded preview of the image's shape covers the box");
        return QImage();
    }
    const QImage image = decodedPreview(manager, previews[size_t(index)], [target](QSize) { return target; },
                                        orientation, reason);
    if (!image.isNull() && image.size() != target) {
        *reason = QStringLiteral("preview decoded at another size than it announced");
        return QImage();
    }
    return image;
}
