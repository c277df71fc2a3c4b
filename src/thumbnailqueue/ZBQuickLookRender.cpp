// One render: the thumbnailer or the direct decode, the 16-by-16 retry, the icon fallback, and
// the hand-over of slow renders to the disk cache.

#include "thumbnailqueue/ZBQuickLook.h"

#include "filetypes/ZBFileType.h"
#include "foundation/SystemInfo.h"
#include "foundation/ZBTimer.h"
#include "images/ZBImageUtils.h"
#include "thumbnailqueue/ZBQuickLookState.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// Stands in for a negative side of the requested size.
constexpr double kDefaultSide = 1024;
constexpr double kMaxIconSide = 512;

void logThrow(const QString& path)
{
    qWarning("Quicklook threw exception in Brelo. The file may be corrupt: %s", qPrintable(path));
}

QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix();
}

} // namespace

// The comparison is exact, so "PNG" or "jpeg" takes the ordinary thumbnail service instead of the
// direct decode.
bool ZBQuickLook::extensionOKForHomeBrew(const QString& extension)
{
    return extension == QLatin1String("JPG") || extension == QLatin1String("jpg") || extension == QLatin1String("png");
}

QString ZBQuickLook::iPhotoSpeedHack(const QString& path)
{
    static const QString library = QStringLiteral("/iPhoto Library/");
    if (!path.contains(library))
        return path;
    // ".../iPhoto Library/Originals/2008/a.jpg" becomes ".../iPhoto Library/Data/2008/a.jpg". The
    // result is used only if that file exists.
    QString reduced = path;
    reduced.replace(QStringLiteral("/iPhoto Library/Originals/"), QStringLiteral("/iPhoto Library/Data/"));
    reduced.replace(QStringLiteral("/iPhoto Library/Modified/"), QStringLiteral("/iPhoto Library/Data/"));
    return QFileInfo::exists(reduced) ? reduced : path;
}

// The limit grows with the load, as a busy machine makes any render slow. With 4 processors, 2
// running threads give a load of 1 and a limit of 1.3 seconds, 4 give 2.6, and 6 or more stop at
// 3.9. The first 20 renders never count as slow.
bool ZBQuickLook::renderWasSlow(double elapsedSeconds, int threadsRunning, int processorCount, int callCount)
{
    const double load = qBound(1.0, 2.0 * threadsRunning / qMax(1, processorCount), 3.0);
    return elapsedSeconds > 1.3 * load && callCount > 20;
}

QImage ZBQuickLook::createThumbOfImageFromFile(const QString& path, QSizeF size)
{
    const auto imageThumbnail = backend().imageThumbnail;
    return imageThumbnail ? imageThumbnail(path, size) : QImage();
}

QImage ZBQuickLook::createCGIconForFile(const QString& path, QSizeF size)
{
    const QSizeF box(qMin(size.width(), kMaxIconSide), qMin(size.height(), kMaxIconSide));
    const QuickLookBackend services = backend();
    // On a slow volume the icon is made from the file's type, and the file-icon service is not
    // called.
    if (services.isOnSlowVolume && services.isOnSlowVolume(path))
        return services.typeIcon ? services.typeIcon(ZBFileType::utiForFile(path), box) : QImage();
    return services.fileIcon ? services.fileIcon(path, box) : QImage();
}

// On a cache hit the request is left as it was: the copy is rendered without it, so no icon mode
// entry is inserted.
QImage ZBQuickLook::zbThumbnailImageCreateSync(const QString& path, QSizeF size, ZBThumbnailRequest* request)
{
    if (useCaching()) {
        const QImage cached = createCachedImage(path, size);
        if (!cached.isNull())
            return cached;
    }
    return renderImageWithQuickLook(path, size, request);
}

QImage ZBQuickLook::renderImageWithQuickLook(const QString& path, QSizeF size, ZBThumbnailRequest* request)
{
    if (path.isEmpty())
        return QImage();
    const ZBTimer timer;
    // Sides are replaced separately: -1 by 200 becomes 1024 by 200.
    if (size.width() < 0 || size.height() < 0)
        size = QSizeF(size.width() < 0 ? kDefaultSide : size.width(), size.height() < 0 ? kDefaultSide : size.height());
    const bool large = !bordersOnLargeThumbs() && (size.width() > 256 || size.height() > 256);
    // The request is the thumbnailer's options: without one, no icon mode is asked for (the disk
    // cache's files already carry theirs).
    bool iconMode = false;
    if (request) {
        iconMode = useIconMode(path, size);
        request->insert(kQLThumbnailOptionIconModeKey, iconMode);
    }

    const QuickLookBackend services = backend();
    QString renderPath = path;
    QImage image;
    // A throw from any service is a failed render: the file is recorded as bad and the requester
    // still gets its callback, with whatever image there was.
    try {
        // Only small renders may use the reduced iPhoto copy. From here the services get
        // renderPath, while path stays the name under which a failure is recorded.
        if (qMax(size.width(), size.height()) < 360)
            renderPath = iPhotoSpeedHack(path);
        if (!QFile::encodeName(renderPath).isEmpty()) {
            // From here each step runs only if those before left the image null: direct decode,
            // thumbnail service, 16-by-16 retry, icon. A throw ends the whole chain, so the icon
            // is not tried after one.
            if (large && extensionOKForHomeBrew(extensionOf(renderPath)))
                image = createThumbOfImageFromFile(renderPath, size);
            if (image.isNull() && services.thumbnail)
                image = services.thumbnail(renderPath, size, iconMode);
            // Asks for twice the size and scales down, for files that yield nothing at 16 by 16.
            if (image.isNull() && size == QSizeF(16, 16) && services.thumbnail) {
                const QImage twice = services.thumbnail(renderPath, QSizeF(32, 32), iconMode);
                if (!twice.isNull())
                    image = ZBImageUtils::resizeImageIfNeededCreate(twice, QSizeF(16, 16), 0);
            }
            if (image.isNull())
                image = createCGIconForFile(renderPath, size);
        }
    } catch (const std::exception& error) {
        logThrow(path);
        qWarning("  (%s)", error.what());
        recordBadDoc(path);
    } catch (...) {
        logThrow(path);
        recordBadDoc(path);
    }

    const double elapsed = timer.elapsedSeconds();
    // fetch_add returns the count before the addition, so adding 1 gives each render its own
    // number even when threads finish together. Renders that threw count too; an empty path
    // returned earlier and does not.
    const int calls = QuickLookState::callCount.fetch_add(1) + 1;
    if (renderWasSlow(elapsed, gQuickLookThreadsRunning.load(), ProcessorCount(), calls)) {
        // The image is already made by now, so a throw while preparing the copy must not cost the
        // requester its result.
        try {
            createCacheFile(renderPath, size);
        } catch (...) {
            qWarning("thumbnail disk cache: no copy of %s", qPrintable(renderPath));
        }
    }
    return image;
}
