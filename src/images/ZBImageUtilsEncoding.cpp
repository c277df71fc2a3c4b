// Encoding bitmaps and choosing between JPEG and PNG.

#include "images/ZBImageUtils.h"

#include <QBuffer>
#include <QImageWriter>

QByteArray ZBImageUtils::createDataForCGImage(const QImage& image, bool makeJPEG, float quality)
{
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    // Reserves the size of the raw 32-bit bitmap plus 1000 bytes, so that writing rarely has to
    // regrow the array: 4,001,000 bytes for a 1000 by 1000 image.
    data.reserve(qsizetype(image.width()) * image.height() * 4 + 1000);
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, makeJPEG ? "jpeg" : "png");
    // Quality counts for JPEG only: kCacheFileImageQ (0.51) becomes 51, and values outside 0..1
    // are held to 0 or 100.
    if (makeJPEG)
        writer.setQuality(qBound(0, int(quality * 100 + 0.5f), 100));
    if (!writer.write(image))
        return QByteArray();
    return data;
}

bool ZBImageUtils::pngDataSizeOKForImage(const QImage& image, quint64 dataSize)
{
    if (dataSize < 2500)
        return true;
    // A 200 by 200 image is 160,000 bytes raw, so its PNG passes below 8,000. Up to 111 pixels
    // square the fixed 2500-byte limit is the larger one.
    return double(image.width()) * image.height() * 4 * 0.05 > double(dataSize);
}

QByteArray ZBImageUtils::createDataForImageOptimalFormat(const QImage& image, unsigned* cacheFlag,
                                                         const QString& extensionHint, bool forcePNG)
{
    unsigned flag = kImageCacheFlagCachedImagePNG;
    // Captures flag by reference, so it reports the value set by the time of the call, even when
    // the data is empty.
    auto done = [&](QByteArray data) {
        if (cacheFlag)
            *cacheFlag = flag;
        return data;
    };
    if (forcePNG)
        return done(createDataForCGImage(image, false, kCacheFileImageQ));

    const QString hint = extensionHint.toLower();
    if (hint == QLatin1String("jpg") || hint == QLatin1String("jpeg")) {
        flag = kImageCacheFlagCachedImageJPEG;
        return done(createDataForCGImage(image, true, kCacheFileImageQ));
    }
    double threshold = 2000;
    if (hint == QLatin1String("png") || hint == QLatin1String("gif") || hint == QLatin1String("tiff")
        || hint == QLatin1String("tif"))
        threshold = 15000;
    if (hint == QLatin1String("app") || hint == QLatin1String("icns"))
        threshold = 30000;

    QByteArray png = createDataForCGImage(image, false, kCacheFileImageQ);
    if (pngDataSizeOKForImage(image, quint64(png.size())))
        return done(png);
    // JPEG must win clearly: at most half the PNG less the threshold.
    QByteArray jpeg = createDataForCGImage(image, true, kCacheFileImageQ);
    // With the default threshold a 40,000-byte PNG loses to a JPEG of at most 18,000 bytes; with
    // 30000 a PNG under 60,000 bytes cannot lose, as the left side is negative.
    if (png.size() * 0.5 - threshold >= jpeg.size()) {
        flag = kImageCacheFlagCachedImageJPEG;
        return done(jpeg);
    }
    return done(png);
}

QByteArray ZBImageUtils::tiffData(const QImage& image, QSizeF maxSize)
{
    if (image.isNull() || maxSize.width() == 0 || maxSize.height() == 0)
        return QByteArray();
    const QRectF rect = makeOptimalDestinationRect(QSizeF(image.size()), maxSize);
    // A 1000 by 1 image fitted into 100 by 100 would round to a height of 0, hence the minimum of
    // 1 pixel.
    const QSize target = rect.size().toSize().expandedTo(QSize(1, 1));
    const QImage drawn = target == image.size()
        ? image
        : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return createDataForCGImage(drawn, false, 0);
}
