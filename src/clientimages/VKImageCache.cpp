#include "clientimages/VKImageCache.h"

#include "foundation/ImageConversions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource initialiser must be.
static void initClientImageResources()
{
    Q_INIT_RESOURCE(clientimages);
}

namespace {

// One of our images drawn at points by points, in device pixels of the densest screen, so that it
// stays sharp where it is shown. Transparent around the drawing.
QImage drawnPlaceholder(const QString& resource, double points)
{
    static const bool initialised = (initClientImageResources(), true);
    Q_UNUSED(initialised);
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = qRound(points * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

// --- VKImageCache ----------------------------------------------------------------------------------

std::shared_ptr<VKImageCache> VKImageCache::initWithServer(std::shared_ptr<ZBRequestQueue> server)
{
    return std::shared_ptr<VKImageCache>(new VKImageCache(std::move(server)));
}

VKImageCache::VKImageCache(std::shared_ptr<ZBRequestQueue> server)
    : ZBClientImageCache(std::move(server))
{
    setUseFileTypes(false);
}

QImage VKImageCache::imageFromData(const QByteArray& data) const
{
    return AutoReleasedCGImageFromData(data);
}

QImage VKImageCache::genericDocumentImage() const
{
    // Kept for the program's life, never destroyed: no worker races its destruction at exit.
    static const QImage* const placeholder =
        new QImage(drawnPlaceholder(QStringLiteral(":/images/ActionTemplate.svg"), 48.0));
    return *placeholder;
}

QImage VKImageCache::genericFolderImage() const
{
    static const QImage* const placeholder =
        new QImage(drawnPlaceholder(QStringLiteral(":/images/SmartFolder.svg"), 128.0));
    return *placeholder;
}

// --- VKLargeImageCache -----------------------------------------------------------------------------

std::shared_ptr<VKLargeImageCache> VKLargeImageCache::initWithServer(std::shared_ptr<ZBRequestQueue> server)
{
    return std::shared_ptr<VKLargeImageCache>(new VKLargeImageCache(std::move(server)));
}

VKLargeImageCache::VKLargeImageCache(std::shared_ptr<ZBRequestQueue> server)
    : ZBClientImageCache(std::move(server))
{
    setMaxImagesToCache(kLargeImagesToCache);
    setUseFileTypes(false);
}

QImage VKLargeImageCache::imageFromData(const QByteArray& data) const
{
    return AutoReleasedCGImageFromData(data);
}
