// Set-up of the rendering queue, its preference copies and the machine's backend.

#include "thumbnailqueue/ZBQuickLook.h"

#include "filetypes/ZBFileType.h"
#include "foundation/SystemInfo.h"
#include "images/ZBImageUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/thumbnails/Thumbnailer.h"
#include "thumbnailqueue/ZBQuickLookState.h"
#include "volumes/QWFileUtils.h"

#include <QCoreApplication>

using namespace QuickLookState;

namespace {

const QString kBordersImagesKey = QStringLiteral("ZBQuicklookBordersImages");
const QString kBordersMoviesKey = QStringLiteral("ZBQuicklookBordersMovies");
const QString kBordersOtherKey = QStringLiteral("ZBQuicklookBordersOther");
const QString kBordersOnLargeThumbsKey = QStringLiteral("ZBQuicklookBordersOnLargeThumbs");
const QString kCacheSlowImagesKey = QStringLiteral("ZBQuicklookCacheSlowImages");

// One side is enough: 257 by 10 is large, 256 by 256 is not.
bool isLarge(QSizeF size)
{
    return size.width() > 256 || size.height() > 256;
}

} // namespace

QuickLookBackend QuickLookBackend::standard()
{
    QuickLookBackend backend;
    // A null image is an expected answer here: renderImageWithQuickLook then goes on to its
    // 16-by-16 retry and to the file icon.
    backend.thumbnail = [](const QString& path, QSizeF box, bool iconMode) {
        Thumbnailer::Options options = Thumbnailer::NoIconFallback;
        if (iconMode)
            options |= Thumbnailer::IconMode;
        // The disk cache's copies stay out of the shared cache: each read touches a copy, which
        // would make its shared entry stale at once and have it encoded and written anew.
        if (ZBQuickLook::isInsideDiskCache(path))
            options |= Thumbnailer::NoSharedCache;
        return Thumbnailer::thumbnail(path, box.toSize(), options).image;
    };
    backend.imageThumbnail = [](const QString& path, QSizeF box) {
        return Thumbnailer::imageThumbnail(path, box.toSize()).image;
    };
    backend.fileIcon = [](const QString& path, QSizeF box) { return ZBImageUtils::cgIconForFileCreate(path, box); };
    backend.typeIcon = [](const QString& uti, QSizeF box) { return ZBImageUtils::cgIconForFileTypeCreate(uti, box); };
    backend.isOnSlowVolume = [](const QString& path) { return QWFileUtils::pathIsOnSlowVolume(path); };
    return backend;
}

// Two processors or fewer cap the width at 6, so 12 becomes 6 while the narrow setting of 3 stays
// 3.
int ZBQuickLook::queueWidth(bool isLeopard, int processorCount)
{
    const int width = isLeopard ? 3 : 12;
    return processorCount <= 2 ? qMin(width, 6) : width;
}

// Meant for a single call: a second one would register the observers and the quit handler again.
// Preferences are copied before the cache is set up, so useCaching() already reflects the user's
// choice.
void ZBQuickLook::initializeGlobals()
{
    QuickLookQueue::shared().setWidth(queueWidth(IsLeopard(), ProcessorCount()));
    updateCachedPrefs();

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Border changes need no cache cleaning, because the icon mode is part of each copy's name.
    for (const QString& key : {kBordersImagesKey, kBordersMoviesKey, kBordersOtherKey, kBordersOnLargeThumbsKey})
        defaults.addObserver(key, [](const QString&) { updateCachedPrefs(); });
    // The flag has to be refreshed first, since cleanCache reads it through useCaching().
    // Switching caching off therefore empties the folder at once; switching it on only trims an
    // overfull one.
    defaults.addObserver(kCacheSlowImagesKey, [](const QString&) {
        updateCachedPrefs();
        cleanCache();
    });

    initializeCache();
    // Without an application object there is no quit signal, and so no trimming at exit.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { appTerminating(); });
}

// Each flag is stored on its own, so a render running meanwhile may see one new value beside an
// old one.
void ZBQuickLook::updateCachedPrefs()
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    _bordersOnImages.store(defaults.boolForKey(kBordersImagesKey));
    _bordersOnMovies.store(defaults.boolForKey(kBordersMoviesKey));
    _bordersOnOthers.store(defaults.boolForKey(kBordersOtherKey));
    _useBordersEvenForLargeThumbs.store(defaults.boolForKey(kBordersOnLargeThumbsKey));
    _useCaching.store(defaults.boolForKey(kCacheSlowImagesKey));
}

void ZBQuickLook::appTerminating()
{
    cleanCache();
}

bool ZBQuickLook::bordersOnImages()
{
    return _bordersOnImages.load();
}

bool ZBQuickLook::bordersOnMovies()
{
    return _bordersOnMovies.load();
}

bool ZBQuickLook::bordersOnOthers()
{
    return _bordersOnOthers.load();
}

bool ZBQuickLook::bordersOnLargeThumbs()
{
    return _useBordersEvenForLargeThumbs.load();
}

// The size test comes first: at 300 by 200, with borders on large thumbnails off, the answer is
// false whatever the type. A movie at 128 by 128 follows bordersOnMovies(), and a file that is
// neither image nor movie follows bordersOnOthers(). The result also enters the disk cache's file
// names, so changing these rules changes which copies are found.
bool ZBQuickLook::useIconMode(const QString& path, QSizeF size)
{
    if (!bordersOnLargeThumbs() && isLarge(size))
        return false;
    // Every flag off (the usual case) needs no type lookup.
    if (noQuickLookBorders())
        return false;
    if (ZBFileType::isImage(path))
        return bordersOnImages();
    if (ZBFileType::isMovie(path))
        return bordersOnMovies();
    return bordersOnOthers();
}
