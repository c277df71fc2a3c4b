#pragma once

// The thumbnail rendering queue. Each object is one render: a file, a box and the requester's
// request, run on a thread of the shared queue (QuickLookQueue). A render asks the thumbnailer,
// or decodes large JPEG and PNG files directly, falls back to a 16-by-16 retry at 32 by 32 and
// then to the file's icon, stores the result in the request under "ZBCGImage" and calls the
// requester back. Files on slow volumes render at most two at a time; renders that were slow are
// also saved to the thumbnail disk cache, from which later renders of the same file are made.
//
// Threads: the static members may be called from any thread; initializeGlobals and the
// preference updates run on the main thread. Callbacks run on the render thread, or on the main
// thread (the render thread waiting) when the requester asks for it. Nothing a backend throws
// leaves a render: it counts as a failed render and the requester is still called back.

#include "thumbnailqueue/QuickLookBackend.h"
#include "thumbnailqueue/QuickLookQueue.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ZBCGImage;

// A render request: the requester's options and own keys, plus the keys below.
using ZBThumbnailRequest = QVariantMap;

// Keys of the request besides the requester's own.
inline const QString kQLThumbnailOptionIconModeKey = QStringLiteral("IconMode");
inline const QString kZBThumbnailRequestFileKey = QStringLiteral("qi_FileToRender");
inline const QString kZBThumbnailRequestImageKey = QStringLiteral("ZBCGImage");

// Renders running now, and those of them on slow volumes.
inline std::atomic<int32_t> gQuickLookThreadsRunning{0};
inline std::atomic<int32_t> gCountSlowQuickLookRequests{0};

class ZBQuickLook : public QuickLookOperation {
public:
    // Called with the request once the render is done; the image is under "ZBCGImage".
    using Callback = std::function<void(const ZBThumbnailRequest& request)>;

    // initForLoad. objectToCall names the requester (equal renders have the same one) and is held
    // weakly: a requester that has gone is not called back.
    ZBQuickLook(const QString& path, QSizeF size, const QVariantMap& options, std::weak_ptr<void> objectToCall,
                Callback selector, bool callMainThread);

    void main() override;   // loadImage
    bool isRender() const override { return true; }
    // Same requester, same number of options, same thread choice, same box and path. The wanted
    // format and the requester's key take no part.
    bool isEqual(const ZBQuickLook& other) const;

    QString path() const { return _path; }
    QSizeF maxSize() const { return _maxSize; }
    QVariantMap inOptions() const { return _inOptions; }
    bool callMainThread() const { return _callMainThread; }

    // --- Set-up and preferences (main thread) ---
    static void initializeGlobals();
    static void updateCachedPrefs();
    static void appTerminating();
    // 3 on 10.5, else 12; at most 6 with two processors or fewer.
    static int queueWidth(bool isLeopard, int processorCount);

    // --- The queue (any thread) ---
    // Submits one render of path into size (a side of 0 or less means 1024) unless an equal one
    // waits or runs.
    static void thumbnailImageCreate(const QString& path, QSizeF size, const QVariantMap& options,
                                     std::weak_ptr<void> objectToCall, Callback selector, bool callMainThread);
    static void addItemToList(const std::shared_ptr<ZBQuickLook>& operation);
    static bool isAlreadyQueued(const ZBQuickLook& operation);
    // Renders and disk-cache writes, waiting or running.
    static int totalRequests();
    static bool busy() { return totalRequests() > 12; }
    static void removeAllRequests();
    // Cancels the renders of path that have not started; disk-cache writes are left alone.
    static void removeItemFromRequestList(const QString& path);
    static void removeItemWithPath(const QString& path) { removeItemFromRequestList(path); }
    static void waitUntilAllOperationsAreFinished();
    // The paths not recorded as having made the renderer throw.
    static QStringList cleanOutBadDocs(const QStringList& paths);

    // --- Rendering (any thread) ---
    // The render from the disk cache when it is in use and has the file, else renderImageWithQuickLook.
    static QImage zbThumbnailImageCreateSync(const QString& path, QSizeF size, ZBThumbnailRequest* request);
    // A null image only when even the icon could not be made or the backend threw. request may be
    // null; otherwise it receives kQLThumbnailOptionIconModeKey.
    static QImage renderImageWithQuickLook(const QString& path, QSizeF size, ZBThumbnailRequest* request);
    // The file's single image, upright and fitted into size, decoded directly; null otherwise.
    static QImage createThumbOfImageFromFile(const QString& path, QSizeF size);
    // The icon, each side limited to 512; the type's icon on slow volumes, the file's otherwise.
    static QImage createCGIconForFile(const QString& path, QSizeF size);
    static bool useIconMode(const QString& path, QSizeF size);
    static bool extensionOKForHomeBrew(const QString& extension);
    static QString iPhotoSpeedHack(const QString& path);
    // A render taking elapsed seconds is slow under the load of threadsRunning renders; only after
    // the first 20 calls (callCount counts this one).
    static bool renderWasSlow(double elapsedSeconds, int threadsRunning, int processorCount, int callCount);

    static bool bordersOnImages();
    static bool bordersOnMovies();
    static bool bordersOnOthers();
    static bool bordersOnLargeThumbs();
    static bool allQuickLookBorders() { return bordersOnImages() && bordersOnMovies() && bordersOnOthers(); }
    static bool noQuickLookBorders() { return !bordersOnImages() && !bordersOnMovies() && !bordersOnOthers(); }

    // The services renders use; tests put fakes in before submitting.
    static void setBackend(const QuickLookBackend& backend);
    static QuickLookBackend backend();

    // --- Thumbnail disk cache (ZBQuickLookDiskCache.cpp) ---
    // Set-up at start: the folder under the caches folder, the name set, free space and edge.
    static void initializeCache();
    // The same with the folder, the free space of the home volume (in 1e9 bytes) and the screen
    // size given, for tests.
    static void initializeCacheIn(const QString& folder, double gbFreeOnHome, QSizeF screenSize);
    static float setupImageCacheSize(QSizeF screenSize);
    static QString imageCachingPath();
    // True when path lies in the cache folder (its text begins with the folder's).
    static bool isInsideDiskCache(const QString& path);
    static float cacheImageSize();
    static bool useCaching();
    static QString calculatePathForCache(const QString& path, QSizeF size);
    static QString cachedFilePath(const QString& path, QSizeF size);
    static QImage createCachedImage(const QString& path, QSizeF size);
    static void createCacheFile(const QString& path, QSizeF size);
    static void cleanCache();
    // Called by the writer once a cache file of name was written.
    static void addAvailableName(const QString& name);

private:
    void loadImage();
    QImage renderGated();

    QString _path;
    QSizeF _maxSize;
    QVariantMap _inOptions;
    ZBThumbnailRequest _request;
    std::weak_ptr<void> _objectToCall;
    Callback _selectorToCall;
    bool _callMainThread;
};

// The image a render stored in request; null when the request holds none.
std::shared_ptr<ZBCGImage> thumbnailRequestImage(const ZBThumbnailRequest& request);
