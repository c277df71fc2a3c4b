// The analyser's work on one file: reading, computing and storing its palette.

#include "documents/palettes/ZBPaletteAnalyser.h"

#include "documents/ZBDocCache.h"
#include "documents/palettes/PaletteRenders.h"
#include "filetypes/ZBFileType.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "images/ZBPaletteAccumulator.h"
#include "platform/thumbnails/Thumbnailer.h"
#include "thumbnailqueue/ZBQuickLook.h"
#include "xelvar/Xelvar.h"

#include <QFile>

#include <mutex>

namespace {

constexpr int kThumbSide = 128;

struct Hooks {
    std::mutex lock;
    ZBPaletteAnalyser::ThumbnailMaker thumbnailMaker;
    ZBPaletteAnalyser::PaletteWriter paletteWriter;
};

Hooks& hooks()
{
    static auto* shared = new Hooks;   // never destroyed: renders may run while the process ends
    return *shared;
}

QImage defaultThumbnail(const QString& path)
{
    // Our palettes come from the picture, never from an icon standing in for it; thumbnails made
    // for palettes are not put into the shared cache.
    return Thumbnailer::thumbnail(path, QSize(kThumbSide, kThumbSide),
                                  Thumbnailer::NoIconFallback | Thumbnailer::NoSharedCacheWrite)
        .image;
}

XelvarResult defaultWriter(const ZBPaletteString& palette, const QString& path)
{
    return Xelvar::setString(palette, kNembicPalette, path);
}

bool stampIsCurrent(const ZBPaletteString& palette, const QString& path)
{
    return palette.endsWith(ZBPaletteAccumulator::timeVersionStampString(path));
}

} // namespace

ZBPaletteString ZBPaletteAnalyser::getXelvarPalleteInformationForPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const ZBPaletteString cached = ZBPaletteCache::paletteForPath(path);
    if (!cached.isEmpty() && stampIsCurrent(cached, path))
        return cached;
    // A cache entry older than the file may have been written when the file could not take its
    // attribute; the attribute the file holds now wins over it.
    const QVariant stored = Xelvar::getString(kNembicPalette, path);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    return cached;
}

ZBPaletteString ZBPaletteAnalyser::setXelvarPalleteInformationForPath(const QString& path)
{
    if (path.isEmpty())
        return QLatin1String(kPaletteLeadingString) + ZBDocPalette::secondsSince2000ToTimeVersionStampString(0);
    return PaletteRenders::runBounded(path, [path] { return computeAndStore(path); });
}

ZBPaletteString ZBPaletteAnalyser::computeAndStore(const QString& path)
{
    if (!QFile::encodeName(path).isEmpty()) {
        const QImage thumb = createThumbForPath(path);
        if (!thumb.isNull()) {
            const ZBPaletteString text = figureOutPalletteAndSetXVTags(thumb, path);
            if (!text.isEmpty())
                return text;
        }
    }
    const ZBPaletteString empty = QLatin1String(kPaletteLeadingString) + ZBPaletteAccumulator::timeVersionStampString(path);
    // An image that would not decode is not tried again until it changes; every other document
    // (folders, texts) is simply not an image, and an entry for each would only grow the store.
    if (ZBFileType::isImage(path))
        ZBPaletteCache::setPalette(empty, path);
    return empty;
}

ZBPaletteString ZBPaletteAnalyser::calculateXelvarPalleteInformationForPath(const QString& path)
{
    const ZBPaletteString stored = getXelvarPalleteInformationForPath(path);
    return stored.isEmpty() ? setXelvarPalleteInformationForPath(path) : stored;
}

ZBPaletteString ZBPaletteAnalyser::figureOutPalletteAndSetXVTags(const QImage& image, const QString& path)
{
    const ZBPaletteString text =
        ZBPaletteAccumulator::figureOutPalette(image, ZBPaletteAccumulator::timeVersionStampString(path));
    PaletteWriter writer;
    {
        std::lock_guard guard(hooks().lock);
        writer = hooks().paletteWriter;
    }
    const XelvarResult error = writer ? writer(text, path) : defaultWriter(text, path);
    if (error)
        ZBPaletteCache::setPalette(text, path);
    else
        ZBPaletteCache::removePaletteForPath(path);
    return text;
}

QImage ZBPaletteAnalyser::createThumbForPath(const QString& path)
{
    ThumbnailMaker maker;
    {
        std::lock_guard guard(hooks().lock);
        maker = hooks().thumbnailMaker;
    }
    const QString source = iPhotoSpeedHack(path);
    return maker ? maker(source) : defaultThumbnail(source);
}

QString ZBPaletteAnalyser::iPhotoSpeedHack(const QString& path)
{
    return ZBQuickLook::iPhotoSpeedHack(path);
}

bool ZBPaletteAnalyser::setXelvarPalleteInformation(const MDItemRef& item, bool alwaysRebuild)
{
    const ZBDocRef doc = ZBDocCache::docFromMDItem(item);
    const QString path = doc ? doc->filePath() : QString();
    if (path.isEmpty())
        return false;
    if (!alwaysRebuild && getXelvarPalleteInformationForPath(path).endsWith(QLatin1String(kPaletteVersion)))
        return false;
    setXelvarPalleteInformationForPath(path);
    return true;
}

void ZBPaletteAnalyser::clearXelvarPalleteInformation(const MDItemRef& item)
{
    const QString path = item ? item->path() : QString();
    if (path.isEmpty())
        return;
    Xelvar::setString(QVariant(), kNembicPalette, path);
    ZBPaletteCache::removePaletteForPath(path);
}

void ZBPaletteAnalyser::setThumbnailMaker(ThumbnailMaker maker)
{
    std::lock_guard guard(hooks().lock);
    hooks().thumbnailMaker = std::move(maker);
}

void ZBPaletteAnalyser::setPaletteWriter(PaletteWriter writer)
{
    std::lock_guard guard(hooks().lock);
    hooks().paletteWriter = std::move(writer);
}
