// The thumbnail disk cache: PNG copies of renders that were slow, named by the rendered file's
// name, size, modification time and icon mode, so a changed file never meets an old copy.

#include "thumbnailqueue/ZBQuickLook.h"

#include "platform/files/FileOperations.h"
#include "platform/files/FileStatus.h"
#include "platform/paths/StandardFolders.h"
#include "thumbnailqueue/ZBQuickLookCacher.h"
#include "thumbnailqueue/ZBQuickLookState.h"
#include "volumes/QWFileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <mutex>

#include <fcntl.h>

using namespace QuickLookState;

namespace {

// Counted in UTF-16 units of the name alone: a name of 101 units gets no cache path, so its
// renders are never kept.
constexpr int kMaxCachedNameLength = 100;
constexpr int kKeepFiles = 1000;
constexpr double kMinGBFree = 8.0;

std::mutex gFolderLock;   // guards sImageCachingPath
QString sImageCachingPath;
std::atomic<float> sCacheImageSize{768};

std::mutex gNamesLock;   // guards sImageCachingAvailableNames
QSet<QString>& sImageCachingAvailableNames()
{
    // Never deleted, so a thread still using the set while the process exits does not meet a
    // destroyed object.
    static auto* names = new QSet<QString>;
    return *names;
}

QString lastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QSizeF mainScreenSize()
{
    // Without a GUI application there is no screen to ask. QSizeF() is -1 by -1, which
    // setupImageCacheSize turns into the smaller edge, 768.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSizeF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->geometry().size()) : QSizeF();
}

// Files below folder at every depth, most recently modified first.
QStringList filesNewestFirst(const QString& folder)
{
    // Each time is read once, before sorting, so the order stays consistent even if a lookup
    // touches a copy meanwhile.
    struct Entry {
        QString path;
        qint64 modified;
    };
    QList<Entry> entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append({path, it.fileInfo().lastModified().toMSecsSinceEpoch()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    QStringList paths;
    for (const Entry& entry : std::as_const(entries))
        paths.append(entry.path);
    return paths;
}

} // namespace

void ZBQuickLook::initializeCache()
{
    initializeCacheIn(StandardFolders::caches() + QStringLiteral("/Nembic/QuickLook/.cache/"),
                      QWFileUtils::GBFreeOnHome(), mainScreenSize());
}

// Has to run before the cache can serve anything: until the folder is set, calculatePathForCache
// returns a null path and cleanCache does nothing.
void ZBQuickLook::initializeCacheIn(const QString& folder, double gbFreeOnHome, QSizeF screenSize)
{
    QString path = folder;
    // The slash is relied on later: calculatePathForCache appends the file name directly, and
    // without it the prefix test of isInsideDiskCache would also match a sibling such as
    // ".cache2".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QDir().mkpath(path);
    {
        std::lock_guard lock(gFolderLock);
        sImageCachingPath = path;
    }
    gFreeSpaceLooksOK.store(gbFreeOnHome >= kMinGBFree);
    sCacheImageSize.store(setupImageCacheSize(screenSize));

    // Built without the lock and put in place whole at the end, so lookups wait only for the
    // assignment and not for the folder scan. Entries without the marker are ignored.
    QSet<QString> names;
    const QStringList entries = QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const qsizetype marker = entry.indexOf(kNameMarker);
        if (marker >= 0)
            names.insert(entry.left(marker));
    }
    std::lock_guard lock(gNamesLock);
    sImageCachingAvailableNames() = names;
}

float ZBQuickLook::setupImageCacheSize(QSizeF screenSize)
{
    // The mean of both sides decides: 1920 by 1080 gives 1500 and so 1024, while 1280 by 800 gives
    // 1040 and so 768.
    return (screenSize.width() + screenSize.height()) / 2 >= 1100 ? 1024.0f : 768.0f;
}

QString ZBQuickLook::imageCachingPath()
{
    std::lock_guard lock(gFolderLock);
    return sImageCachingPath;
}

float ZBQuickLook::cacheImageSize()
{
    return sCacheImageSize.load();
}

bool ZBQuickLook::useCaching()
{
    return _useCaching.load() && gFreeSpaceLooksOK.load();
}

// The path doubles as the validity check: a new size, modification second or icon mode yields
// another name, so the old copy is simply not found. Null when the cache has no folder, the name
// is too long or the file's status cannot be read.
QString ZBQuickLook::calculatePathForCache(const QString& path, QSizeF size)
{
    const QString folder = imageCachingPath();
    const QString name = lastComponent(path);
    if (folder.isEmpty() || name.size() > kMaxCachedNameLength)
        return QString();
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return QString();
    // The size as the low 32 bits, signed: names made by earlier runs keep matching.
    const auto sizeLow = static_cast<int32_t>(static_cast<uint32_t>(status->size));
    // A file of 3000000000 bytes is written as -1294967296; one named a.jpg with 5000 bytes
    // becomes "a.jpg_xxUc_5000_<seconds>_0_.png".
    return folder + name
        + QStringLiteral("_xxUc_%1_%2_%3_.png")
              .arg(sizeLow)
              .arg(status->modified.seconds)
              .arg(useIconMode(path, size) ? 1 : 0);
}

bool ZBQuickLook::isInsideDiskCache(const QString& path)
{
    const QString folder = imageCachingPath();
    return !folder.isEmpty() && path.startsWith(folder);
}

// The set is a cheap first filter that spares most misses the file status call. A name in it
// proves nothing about this version of the file, or that its copy still exists, hence the check on
// disk.
QString ZBQuickLook::cachedFilePath(const QString& path, QSizeF size)
{
    {
        std::lock_guard lock(gNamesLock);
        if (!sImageCachingAvailableNames().contains(lastComponent(path)))
            return QString();
    }
    const QString cachePath = calculatePathForCache(path, size);
    return !cachePath.isEmpty() && QFileInfo::exists(cachePath) ? cachePath : QString();
}

QImage ZBQuickLook::createCachedImage(const QString& path, QSizeF size)
{
    const QString cachePath = cachedFilePath(path, size);
    if (cachePath.isEmpty())
        return QImage();
    // Touched so that trimming sees it as recently used: only its times change, never its bytes.
    FileOperations::touch(QFile::encodeName(cachePath));
    // Goes straight to the renderer, past the cache lookup, and without a request, so no icon mode
    // is applied a second time.
    return renderImageWithQuickLook(cachePath, size, nullptr);
}

// Renders the file again in a square of cacheImageSize() instead of the requested size, on the
// calling thread; only encoding and writing are queued. Copies inside the cache folder are
// refused, so a slow read of a copy does not create a copy of it.
void ZBQuickLook::createCacheFile(const QString& path, QSizeF size)
{
    const QString folder = imageCachingPath();
    if (!useCaching() || isInsideDiskCache(path) || QFile::encodeName(path).isEmpty())
        return;
    const float edge = cacheImageSize();
    const QSizeF box(edge, edge);
    const auto thumbnail = backend().thumbnail;
    // Icon mode follows the requested size, not the box, to agree with the flag that
    // calculatePathForCache puts in the name.
    QImage image = thumbnail ? thumbnail(path, box, useIconMode(path, size)) : QImage();
    if (image.isNull())
        image = createCGIconForFile(path, box);
    if (image.isNull())
        return;
    const QString cachePath = calculatePathForCache(path, size);
    if (cachePath.isEmpty())
        return;
    QuickLookQueue::shared().add(std::make_shared<ZBQuickLookCacher>(image, cachePath), ZBQuickLookCacher::kPriority);
}

void ZBQuickLook::addAvailableName(const QString& name)
{
    std::lock_guard lock(gNamesLock);
    sImageCachingAvailableNames().insert(name);
}

void ZBQuickLook::cleanCache()
{
    const QString folder = imageCachingPath();
    if (folder.isEmpty())
        return;
    // With caching off or too little free space keep is 0, the test below cannot return early, and
    // every file goes. Otherwise 1050 files stay untouched, while 1500 lose the 500 least recently
    // modified. Removed names remain in the name set, which is harmless because cachedFilePath
    // checks the disk.
    const int keep = useCaching() ? kKeepFiles : 0;
    const QStringList files = filesNewestFirst(folder);
    // Trimming starts at 1100 files, so a busy cache is not trimmed at every quit.
    if (keep * 1.1 > files.size())
        return;
    for (qsizetype i = keep; i < files.size(); ++i)
        QFile::remove(files.at(i));
}
