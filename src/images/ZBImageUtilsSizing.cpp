// Cropping, fitting, bitmaps to draw into and size arithmetic.

#include "images/ZBImageUtils.h"

#include "platform/imagedecode/ScaledDecode.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The size left by cropping to kMaxAspectRatio from the top-left corner.
QSize croppedSize(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    // A 100 by 2000 image keeps its top 1000 rows; one at exactly 10 to 1 is left whole.
    if (h > kMaxAspectRatio * w)
        return QSize(int(w), int(kMaxAspectRatio * w));
    if (w > kMaxAspectRatio * h)
        return QSize(int(kMaxAspectRatio * h), int(h));
    return size;
}

// The size to decode an image of the given size at so that cropping and fitting it into a square
// of maxSize only ever shrinks it a little more; empty (decode whole) for a maxSize of 0 or less.
QSize decodeSizeForSquare(QSize upright, int maxSize)
{
    const QSize cropped = croppedSize(upright);
    if (maxSize <= 0 || cropped.isEmpty())
        return QSize();
    // The scale comes from the cropped size but is applied to the whole image, because cropping
    // happens after decoding. For 100 by 5000 and maxSize 500 the crop is 100 by 1000, the scale
    // 0.5 and the decode size 50 by 2500, which later crops to exactly 50 by 500. Rounding up
    // keeps the decoded image from falling short of the final size.
    const double scale = std::min({1.0, double(maxSize) / cropped.width(), double(maxSize) / cropped.height()});
    return QSize(std::max(1, int(std::ceil(upright.width() * scale))),
                 std::max(1, int(std::ceil(upright.height() * scale))));
}

} // namespace

QImage CropImageForMaxAspectRatioCreate(const QImage& image)
{
    if (image.isNull())
        return image;
    const QSize cropped = croppedSize(image.size());
    // Without a crop the result shares its pixels with the argument; copy makes a separate bitmap.
    return cropped == image.size() ? image : image.copy(0, 0, cropped.width(), cropped.height());
}

QImage MyCreateBitmapContext(int width, int height, int* bytesPerRow)
{
    // The product is taken in double, so it cannot overflow, and the limit also keeps the int row
    // length below in range.
    if (double(width) * double(height) > kMaxBitmapPixels || width <= 0 || height <= 0)
        return QImage();
    // Rounds the width up to a multiple of 4 pixels of 4 bytes each: 5 pixels need 20 bytes and
    // get a row of 32.
    const int rowBytes = ((width + 3) / 4) * 16;
    const size_t blockSize = size_t(rowBytes) * size_t(height) + size_t(rowBytes) + 16;
    void* block = std::calloc(1, blockSize);
    if (!block) {
        qWarning("Memory not allocated!");
        return QImage();
    }
    // The image does not copy the block but takes it over: the cleanup function frees it when the
    // last QImage sharing it goes away, so callers must not free it themselves.
    QImage context(static_cast<uchar*>(block), width, height, rowBytes, QImage::Format_ARGB32_Premultiplied,
                   [](void* data) { std::free(data); }, block);
    if (context.isNull()) {
        std::free(block);
        qWarning("Context not created!");
        return QImage();
    }
    if (bytesPerRow)
        *bytesPerRow = rowBytes;
    return context;
}

QImage ZBImageUtils::resizeImageIfNeededCreate(const QImage& image, QSizeF maxDimension, int interpolation)
{
    if (image.isNull())
        return QImage();
    // Cropping comes first, so the scale is worked out from the part that is kept and not from the
    // full length of a very long image.
    const QImage cropped = CropImageForMaxAspectRatioCreate(image);
    const double w = cropped.width();
    const double h = cropped.height();
    if (maxDimension.width() <= 0 || (w <= maxDimension.width() && h <= maxDimension.height()))
        return cropped;
    // The smaller ratio makes both sides fit: 800 by 400 into 200 by 200 gives 0.25 and a bitmap
    // of 200 by 100.
    const double s = std::min(maxDimension.width() / w, maxDimension.height() / h);
    const float newWidth = float(w * s);
    const float newHeight = float(h * s);
    if (newWidth == 0 || newHeight == 0)
        return QImage();
    // The bitmap's sides are cut to whole pixels while the drawing below uses the fractional size,
    // so a height of 33.3 gives 33 rows and the rest falls outside.
    QImage context = MyCreateBitmapContext(int(newWidth), int(newHeight), nullptr);
    if (context.isNull())
        return cropped;
    QPainter painter(&context);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != 1);
    painter.drawImage(QRectF(0, 0, newWidth, newHeight), cropped);
    // Ends painting before the bitmap is handed back, since a QImage must not be moved or
    // destroyed while a painter is active on it.
    painter.end();
    return context;
}

QImage ZBImageUtils::createResizedCGImageFromFile(const QString& path, int maxSize)
{
    // Decoded straight at about the final size (the whole bitmap of a large photo may not even be
    // allowed) and upright.
    const auto target = [maxSize](QSize upright) { return decodeSizeForSquare(upright, maxSize); };
    QString error;
    const QImage image = readFileScaled(path, target, &error);
    if (image.isNull())
        return QImage();
    // Does the crop and takes off what rounding up left over. With a maxSize of 0 or less the file
    // was decoded whole and is only cropped here.
    return resizeImageIfNeededCreate(image, QSizeF(maxSize, maxSize), 0);
}

QImage ZBImageUtils::createResizedCGImageFromThumbFile(const QString& path, int maxSize)
{
    return createResizedCGImageFromFile(path, maxSize);
}

QImage ZBImageUtils::createCGImageFromPackage(const QString& packagePath, int maxSize, bool* thumbIsOk)
{
    if (thumbIsOk)
        *thumbIsOk = false;
    const QDir package(packagePath);
    QDir folder(package.filePath(QStringLiteral("QuickLook")));
    QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // "thumbs" is consulted only when "QuickLook" is missing or has no entries; entries that
    // cannot be read do not lead to it.
    if (entries.isEmpty()) {
        folder.setPath(package.filePath(QStringLiteral("thumbs")));
        entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    const auto target = [maxSize](QSize upright) { return decodeSizeForSquare(upright, maxSize); };
    for (const QString& entry : entries) {
        QString error;
        const QImage image = readFileScaled(folder.filePath(entry), target, &error);
        // The listing also holds subfolders and hidden files, so an entry that gives no image is
        // passed over and the next one by name is tried.
        if (image.isNull())
            continue;
        // Returned as decoded, without the aspect ratio crop that fitting would apply.
        if (maxSize < 1)
            return image;
        return resizeImageIfNeededCreate(image, QSizeF(maxSize, maxSize), 0);
    }
    return QImage();
}

QImage ZBImageUtils::createBlankAlphaImageContextReadyToDraw(QSizeF size)
{
    // Fractions are cut off, so a side below 1 becomes 0 and gives a null image.
    const QSize pixels(int(size.width()), int(size.height()));
    if (pixels.isEmpty() || double(pixels.width()) * pixels.height() > kMaxBitmapPixels)
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled before anything is painted
    // over it.
    image.fill(Qt::transparent);
    return image;
}

QImage ZBImageUtils::createVerticalStackedTextImage(const QString& text, int stacked, QSizeF size,
                                                    const ZBTextAttributes& textAttributes)
{
    QImage image = createBlankAlphaImageContextReadyToDraw(size);
    if (image.isNull() || stacked < 1)
        return image;
    QPainter painter(&image);
    painter.setFont(textAttributes.font);
    painter.setPen(textAttributes.colour);
    // A height of 90 with 3 rows gives rows of 30, the first drawn at y 60 and the last at y 0.
    const double rowHeight = size.height() / stacked;
    for (int i = 0; i < stacked; ++i) {
        // Row i counts from the bottom: y grows upwards.
        const QRectF row(0, size.height() - (i + 1) * rowHeight, size.width(), rowHeight);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignTop, text);
    }
    return image;
}

void ZBImageUtils::drawCGImageFlipped(QPainter& context, const QRectF& rect, const QImage& image)
{
    context.save();
    // Moves the origin to the rectangle's far edge and turns the y axis round, so the image covers
    // the same rectangle mirrored top to bottom. With y 10 and height 20, the image's first row
    // lands at 30 and its last at 10. In a painter whose y axis already grows upwards this comes
    // out upright. The save and restore keep the caller's transform unchanged.
    context.translate(0, rect.y() + rect.height());
    context.scale(1, -1);
    context.drawImage(QRectF(rect.x(), 0, rect.width(), rect.height()), image);
    context.restore();
}

QRectF ZBImageUtils::makeOptimalDestinationRect(QSizeF sourceSize, QSizeF maxSize)
{
    double s = 1;
    if (sourceSize.width() > maxSize.width())
        s = maxSize.width() / sourceSize.width();
    // Takes the stricter of the two limits: 400 by 300 into 100 by 50 gives 0.25, then 1/6, so the
    // height decides.
    if (sourceSize.height() > maxSize.height())
        s = std::min(s, maxSize.height() / sourceSize.height());
    return QRectF(0, 0, sourceSize.width() * s, sourceSize.height() * s);
}

QSizeF ZBImageUtils::setNSImageSizeRetainShape(QSizeF current, QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0 || current.width() <= 0 || current.height() <= 0)
        return current;
    // Not capped at 1, unlike makeOptimalDestinationRect: 16 by 32 within 128 by 128 is enlarged 4
    // times to 64 by 128.
    const double s = std::min(size.width() / current.width(), size.height() / current.height());
    return QSizeF(current.width() * s, current.height() * s);
}

QSizeF ZBImageUtils::sizeOfLargestRep(const QIcon& icon, QSizeF pointSize)
{
    QSize best(0, 0);
    for (const QSize& size : icon.availableSizes()) {
        // Compares areas in float, which avoids int overflow; on equal areas the earlier size
        // stays.
        if (float(size.width()) * float(size.height()) > float(best.width()) * float(best.height()))
            best = size;
    }
    if (best.width() == 0 || best.height() == 0)
        return pointSize * 4;
    return QSizeF(best);
}

QPixmap NSImageFromCGImage(const QImage& image)
{
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image);
}
