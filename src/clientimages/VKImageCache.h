#pragma once

// The browser's two client image caches. VKImageCache holds the thumbnails of the results wheel and
// the selections panel's small images, one cache per request queue, and shows a gear while a
// thumbnail loads. VKLargeImageCache holds the few large images of one selections panel, which
// shows nothing until its image arrives. Both decode the server's PNG and JPEG bytes and use no
// file-type placeholders. Threads and ownership as ZBClientImageCache.

#include "clientimages/ZBClientImageCache.h"

class VKImageCache : public ZBClientImageCache {
public:
    static std::shared_ptr<VKImageCache> initWithServer(std::shared_ptr<ZBRequestQueue> server);

    // The gear, 48 by 48 points at the screen's pixel density; made once.
    QImage genericDocumentImage() const override;
    // A smart folder, 128 by 128 points; made once.
    QImage genericFolderImage() const override;

protected:
    explicit VKImageCache(std::shared_ptr<ZBRequestQueue> server);
    QImage imageFromData(const QByteArray& data) const override;
};

class VKLargeImageCache : public ZBClientImageCache {
public:
    // Whatever the machine's memory: a panel shows one large image and prefetches its neighbours.
    static constexpr int kLargeImagesToCache = 24;

    static std::shared_ptr<VKLargeImageCache> initWithServer(std::shared_ptr<ZBRequestQueue> server);

    QImage genericDocumentImage() const override { return QImage(); }
    QImage genericFolderImage() const override { return QImage(); }

protected:
    explicit VKLargeImageCache(std::shared_ptr<ZBRequestQueue> server);
    QImage imageFromData(const QByteArray& data) const override;
};
