// The icon caches of the toolbox: bitmaps by name, size and kind; bitmaps shared by the CRC-32 of
// their encoded icon; encoded type icons by type and size; pixmaps of file icons for the user
// interface. Every cache is bounded by being emptied whole when it grows past its limit.

#include "images/ZBImageUtils.h"

#include "foundation/QWSimpleUtils.h"
#include "foundation/ZBDictionary.h"
#include "images/IconProducers.h"
#include "images/ZBCGImage.h"

#include <QHash>

#include <cmath>

#include <mutex>

namespace {

constexpr int kMaxIconBitmaps = 5000;
constexpr int kMaxSharedBitmaps = 500;
constexpr int kMaxInterfaceImages = 800;

// Keys keep their parts apart, so no name, size or kind can be mistaken for another.
struct IconKey {
    QString name;
    int function = 0;
    int width = 0;
    int height = 0;
    bool operator==(const IconKey&) const = default;
};

size_t qHash(const IconKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.function, key.width, key.height);
}

IconKey keyOf(const QString& name, QSizeF size, int function = 0)
{
    return IconKey{name, function, int(size.width()), int(size.height())};
}

// Made once, never freed: worker threads may ask for icons while the process exits.
struct IconCaches {
    ZBDictionary<std::shared_ptr<ZBCGImage>, IconKey> sIconZBCGImages{1000};
    std::shared_ptr<std::recursive_mutex> sSyncObject = QWSimpleUtils::uniqueObject();
    QHash<quint32, QImage> sDictionary;  // guarded by sSyncObject
    ZBDictionary<QByteArray, IconKey> sIconDataForUTIs{100};
    QHash<IconKey, QPixmap> sIconImages;  // main thread only
    QHash<QString, QPixmap> sImages;      // main thread only
};

IconCaches& caches()
{
    static IconCaches* made = new IconCaches;
    return *made;
}

QByteArray encodedIcon(const QString& name, QSizeF size, int function)
{
    switch (function) {
    case kFunction_IconForFile:
        return ZBImageUtils::iconForFileSymLink(name, size);
    case kFunction_IconForFileType:
        return ZBImageUtils::iconDataForFileType(name, size);
    case kFunction_ImageNamed:
        return ZBImageUtils::imageNamedData(name, size);
    default:
        return QByteArray();
    }
}

} // namespace

QImage ZBImageUtils::cgIconForFileCreate(const QString& path, QSizeF size)
{
    return cgImageCreateCached(path, size, kFunction_IconForFile);
}

QImage ZBImageUtils::cgIconForFileTypeCreate(const QString& uti, QSizeF size)
{
    return cgImageCreateCached(uti, size, kFunction_IconForFileType);
}

QImage ZBImageUtils::cgNamedImageCreate(const QString& name, QSizeF size)
{
    return cgImageCreateCached(name, size, kFunction_ImageNamed);
}

QImage ZBImageUtils::cgImageCreateCached(const QString& name, QSizeF size, int function)
{
    auto& map = caches().sIconZBCGImages;
    if (map.count() > quint32(kMaxIconBitmaps))
        map.removeAllObjects();
    const QString usedName = name.isEmpty() ? QStringLiteral("null") : name;
    const IconKey key = keyOf(usedName, size, function);
    std::shared_ptr<ZBCGImage> entry = map.objectForKey(key);
    if (!entry) {
        // Two threads missing the same key may both make it; the later store wins.
        entry = ZBCGImage::initWithCGImage(sharedImageIconCreate(usedName, size, function));
        map.setObject(entry, key);
    }
    return entry->imageRef();
}

QImage ZBImageUtils::sharedImageIconCreate(const QString& name, QSizeF size, int function)
{
    // The encoded icon is made before the lock is taken: making it may take the other caches' locks.
    const QByteArray data = encodedIcon(name, size, function);
    if (data.isEmpty())
        return QImage();
    const quint32 crc = CRC32(data.constData(), size_t(data.size()));
    IconCaches& c = caches();
    std::lock_guard lock(*c.sSyncObject);
    if (c.sDictionary.size() > kMaxSharedBitmaps)
        c.sDictionary.clear();
    const auto found = c.sDictionary.constFind(crc);
    if (found != c.sDictionary.constEnd())
        return *found;
    const QImage image = colorMatchImageForDisplay(QImage::fromData(data));
    if (!image.isNull())
        c.sDictionary.insert(crc, image);
    return image;
}

QByteArray ZBImageUtils::iconForFileSymLink(const QString& path, QSizeF size)
{
    return IconProducers::fileIconData(path, size);
}

QByteArray ZBImageUtils::iconDataForFileType(const QString& uti, QSizeF size)
{
    if (uti.isEmpty())
        return QByteArray();
    const QString type = uti.startsWith(QLatin1String("tree_")) ? uti.mid(5) : uti;
    if (type.isEmpty())
        return QByteArray();
    auto& map = caches().sIconDataForUTIs;
    const IconKey key = keyOf(type, size);
    const QByteArray known = map.objectForKey(key);
    if (!known.isNull())
        return known;
    const QByteArray data = IconProducers::typeIconData(type, size);
    if (!data.isEmpty())
        map.setObject(data, key);
    return data;
}

QByteArray ZBImageUtils::imageNamedData(const QString& name, QSizeF size)
{
    return IconProducers::namedImageData(name, size);
}

QPixmap ZBImageUtils::imageNamed(const QString& name, QSizeF size, qreal scale)
{
    const QImage logical = cgNamedImageCreate(name, size);
    if (logical.isNull() || scale <= 1.0)
        return NSImageFromCGImage(logical);
    // The image at scale 1 fixes the size it lays out at (its own shape kept inside size); the
    // scaled one is drawn afresh from the source at that size in device pixels.
    const QSizeF points(logical.size());
    QPixmap pixmap = NSImageFromCGImage(cgNamedImageCreate(name, QSizeF(std::round(points.width() * scale),
                                                                        std::round(points.height() * scale))));
    if (pixmap.isNull())
        return NSImageFromCGImage(logical);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QPixmap ZBImageUtils::iconForFileType(const QString& uti, QSizeF size)
{
    return NSImageFromCGImage(cgIconForFileTypeCreate(uti, size));
}

QPixmap ZBImageUtils::iconForFile(const QString& path, QSizeF size)
{
    auto& map = caches().sIconImages;
    if (map.size() > kMaxInterfaceImages)
        map.clear();
    const IconKey key = keyOf(path, size);
    const auto found = map.constFind(key);
    if (found != map.constEnd())
        return *found;
    QPixmap pixmap;
    if (!pixmap.loadFromData(iconForFileSymLink(path, size)))
        return QPixmap();
    map.insert(key, pixmap);
    return pixmap;
}

QPixmap ZBImageUtils::getResourceTiff(const QString& name)
{
    auto& map = caches().sImages;
    const auto found = map.constFind(name);
    if (found != map.constEnd())
        return *found;
    const QString path = IconProducers::resourcePath(name);
    QPixmap pixmap;
    if (path.isEmpty() || !pixmap.load(path))
        return QPixmap();
    map.insert(name, pixmap);
    return pixmap;
}

ZBImageUtils::CacheCounts ZBImageUtils::cacheCounts()
{
    IconCaches& c = caches();
    CacheCounts counts;
    counts.bitmaps = int(c.sIconZBCGImages.count());
    {
        std::lock_guard lock(*c.sSyncObject);
        counts.sharedBitmaps = int(c.sDictionary.size());
    }
    counts.typeIconData = int(c.sIconDataForUTIs.count());
    counts.uiImages = int(c.sIconImages.size());
    return counts;
}
