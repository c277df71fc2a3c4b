// Raw camera files by the previews their cameras embed: decoding the raw data itself would take
// seconds, and the embedded JPEG is what the camera showed.

#include "platform/thumbnails/Thumbnailer.h"

#include "platform/exiv2/Exiv2Setup.h"
#include "platform/imagedecode/ScaledDecode.h"
#include "platform/thumbnails/ThumbnailGuard.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

namespace {

QSize upright(const Exiv2::PreviewProperties& preview, int orientation)
{
    const QSize stored(int(preview.width_), int(preview.height_));
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

// The smallest preview that reaches the box on a side (so it only ever shrinks), else the largest
// one: the list comes sorted by pixel count, smallest first. Previews of unknown size are the
// last resort. -1 for an empty list.
int chosenPreview(const Exiv2::PreviewPropertiesList& previews, QSize box, int orientation)
{
    int largestKnown = -1;
    for (int i = 0; i < int(previews.size()); ++i) {
        const QSize size = upright(previews[size_t(i)], orientation);
        if (size.isEmpty())
            continue;
        if (size.width() >= box.width() || size.height() >= box.height())
            return i;
        largestKnown = i;
    }
    return largestKnown >= 0 ? largestKnown : int(previews.size()) - 1;
}

int orientationOf(const Exiv2::ExifData& exif)
{
    const auto found = Exiv2::orientation(exif);
    if (found == exif.end() || found->count() == 0)
        return 0;
    const long value = found->toLong();
    return value >= 1 && value <= 8 ? int(value) : 0;
}

} // namespace

ThumbnailResult Thumbnailer::rawPreviewThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Raw preview", path, [&]() -> ThumbnailResult {
        Exiv2Setup::ensureReady();
        box = normalizedBox(box);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return {QImage(), ThumbnailSource::None, QStringLiteral("not a file exiv2 can read")};
        image->readMetadata();
        const int orientation = orientationOf(image->exifData());

        const Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList previews = manager.getPreviewProperties();
        const int index = chosenPreview(previews, box, orientation);
        if (index < 0)
            return {QImage(), ThumbnailSource::None, QStringLiteral("no embedded preview")};
        const Exiv2::PreviewImage preview = manager.getPreviewImage(previews[size_t(index)]);
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.pData()),
                                                  qsizetype(preview.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QString error;
        // The raw file's orientation rules; without one the preview's own, if any, is used.
        const QImage thumbnail = readFitted(reader, box, orientation, &error);
        if (thumbnail.isNull())
            return {QImage(), ThumbnailSource::None, QStringLiteral("preview: %1").arg(error)};
        return {thumbnail, ThumbnailSource::RawPreview, QString()};
    });
}
