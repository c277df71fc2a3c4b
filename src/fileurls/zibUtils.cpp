/*
 * Offers cached file URLs, the photo library path and requests to rebuild a volume's index, which
 * go to a function installed with setIndexRebuilder. That function sits behind a lock and can be
 * replaced at run time; until one is set, a rebuild request is only reported.
 */
#include "fileurls/zibUtils.h"

#include "foundation/UnwiredLink.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "volumes/BoundedPathCache.h"
#include "volumes/Volumes.h"

#include <mutex>

namespace {

BoundedPathCache<QUrl>& fileURLs()
{
    static auto* sCache = new BoundedPathCache<QUrl>(8000, 5000);
    return *sCache;
}

struct Rebuilder {
    std::mutex lock;   // guards rebuilder
    zibUtils::IndexRebuilder rebuilder;
};

Rebuilder& indexRebuilder()
{
    static auto* sRebuilder = new Rebuilder;
    return *sRebuilder;
}

} // namespace

QUrl zibUtils::fileURLWithPath(const QString& path)
{
    // An empty path gives an empty QUrl and never reaches the cache.
    if (path.isEmpty())
        return {};
    return fileURLs().value(path, [](const QString& p) { return QUrl::fromLocalFile(p); });
}

QString zibUtils::iPhotoLibraryPath()
{
    const QVariantList libraries = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("VKIPhotoLibraries"));
    // Only the first entry counts. If it is empty or not convertible to text, the default below is
    // used, and either path may start with a tilde.
    QString path = libraries.isEmpty() ? QString() : libraries.first().toString();
    if (path.isEmpty())
        path = QStringLiteral("~/Pictures/iPhoto Library/");
    return StandardFolders::expandTilde(path);
}

void zibUtils::setIndexRebuilder(IndexRebuilder rebuilder)
{
    Rebuilder& r = indexRebuilder();
    std::lock_guard lock(r.lock);
    r.rebuilder = std::move(rebuilder);
}

void zibUtils::rebuildAllSpotlightDBs(const QVariant& ignored)
{
    Q_UNUSED(ignored);
    for (const QString& volume : MountedLocalVolumes())
        rebuildSpotlightDB(volume);
}

void zibUtils::rebuildSpotlightDB(const QString& volumePath)
{
    IndexRebuilder rebuilder;
    {
        Rebuilder& r = indexRebuilder();
        std::lock_guard lock(r.lock);
        // The function is copied so that it runs without the lock: a long rebuild does not block
        // setIndexRebuilder, and the function may even call it.
        rebuilder = r.rebuilder;
    }
    // Our own index needs no administrator rights to rebuild what it keeps.
    if (rebuilder)
        rebuilder(volumePath);
    else
        reportUnwiredLink("zibUtils::setIndexRebuilder", "nothing is rebuilt");
}

void zibUtils::openSpotlightSystemPreferencePrivacyTab()
{
    static std::once_flag sSaid;
    // Later calls in the same process do nothing, so the message appears once.
    std::call_once(sSaid, [] { qWarning("the desktop has no index privacy settings to open; use the program's own exclusion list"); });
}

void zibUtils::addPathToSpotlightPrivacyList(const QString& path)
{
    Q_UNUSED(path);
}
