/*
 * Keeps one bitmap and its description behind a mutex, with the time of last use in a separate
 * atomic. Reading the image or its size stamps that time, which sortByLastUsedTime compares; the
 * memory figure, description and crop leave it alone.
 */
#include "images/ZBCGImage.h"

#include "images/ZBDocPalette.h"

#include <QDateTime>
#include <QFile>

namespace {

double nowSinceReferenceDate()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kCFAbsoluteTimeIntervalSince1970;
}

} // namespace

ZBCGImage::ZBCGImage(const QImage& image)
    : fImageRef(image)
{
}

std::shared_ptr<ZBCGImage> ZBCGImage::initWithCGImage(const QImage& image)
{
    return std::make_shared<ZBCGImage>(image);
}

std::shared_ptr<ZBCGImage> ZBCGImage::initWithJPEGPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::make_shared<ZBCGImage>();
    return std::make_shared<ZBCGImage>(QImage::fromData(file.readAll(), "JPEG"));
}

QImage ZBCGImage::imageRef()
{
    setLastUsedTime(nowSinceReferenceDate());
    std::lock_guard lock(fLock);
    return fImageRef;
}

QSizeF ZBCGImage::size()
{
    // Must not hold fLock here: imageRef takes it, and std::mutex is not recursive.
    const QImage image = imageRef();
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size());
}

double ZBCGImage::ramFootprint() const
{
    std::lock_guard lock(fLock);
    // The multiplication is done in double, so large dimensions cannot overflow int.
    return double(fImageRef.width()) * fImageRef.height() * 4;
}

int ZBCGImage::sortByLastUsedTime(const ZBCGImage& other) const
{
    // Each time is read once, so both comparisons see the same values even if another thread
    // records a use.
    const double mine = lastUsedTime();
    const double theirs = other.lastUsedTime();
    if (mine < theirs)
        return -1;
    if (mine > theirs)
        return 1;
    return 0;
}

QString ZBCGImage::description() const
{
    std::lock_guard lock(fLock);
    return fOptionalDescription;
}

void ZBCGImage::setDescription(const QString& description)
{
    std::lock_guard lock(fLock);
    fOptionalDescription = description;
}

void ZBCGImage::cropToRect(const QRectF& rect)
{
    std::lock_guard lock(fLock);
    if (fImageRef.isNull())
        return;
    // In an image 100 high, y 10 with height 30 becomes top edge 60.
    const QRectF flipped(rect.x(), fImageRef.height() - (rect.y() + rect.height()), rect.width(), rect.height());
    const QRect part = flipped.toRect().intersected(fImageRef.rect());
    if (part.isEmpty())
        return;
    fImageRef = fImageRef.copy(part);
}
