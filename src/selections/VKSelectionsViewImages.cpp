// The panel's images: asking the two caches, taking what arrives, and asking again for a larger
// image when the panel grows.

#include "selections/VKSelectionsViewController.h"

#include "clientimages/VKImageCache.h"
#include "platform/layers/LayerTransaction.h"
#include "searchclient/VKSearchController.h"
#include "selections/VKSelectionFacts.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsWindow.h"
#include "wheel/ZBCAController.h"

#include <cmath>

// Hears the caches' arrivals for the panel; the caches hold their askers weakly, so it lives as
// long as the panel and forgets the panel once it has gone.
class VKSelectionsViewController::Arrivals final : public ZBImageCacheClient {
public:
    explicit Arrivals(VKSelectionsViewController* panel) : m_panel(panel) {}
    void imageLoaded(const QString& fullImagePath) override
    {
        if (m_panel)
            m_panel->imageLoaded(fullImagePath);
    }

private:
    QPointer<VKSelectionsViewController> m_panel;
};

namespace {

QString imageFormat(const QString& imageURL)
{
    // Only these two exact endings give jpg: photo.jpg does, while photo.Jpg and photo.jpeg give
    // png.
    return imageURL.endsWith(QLatin1String(".jpg")) || imageURL.endsWith(QLatin1String(".JPG")) ? QStringLiteral("jpg")
                                                                                                  : QStringLiteral("png");
}

} // namespace

QImage VKSelectionsViewController::requestImage(const ZBCAImagePtr& item, QSizeF size, float priority)
{
    // preloadNeighbours passes its results on unchecked, so a null one stops here.
    if (!item)
        return QImage();
    if (!m_arrivals)
        m_arrivals = std::make_shared<Arrivals>(this);
    const QString url = VKSelectionFacts::imageURL(*item);
    // Thumbnails come from the window's cache, which the wheel fills too.
    const bool thumbnail = size == QSizeF(kThumbWidth, kThumbHeight);
    std::shared_ptr<ZBClientImageCache> cache;
    // The two caches do not stand in for each other: without the one that fits the size, the
    // answer is a null image.
    if (thumbnail && m_window && m_window->searchController())
        cache = m_window->searchController()->imageCache();
    else if (!thumbnail)
        cache = m_imageCache;
    if (!cache)
        return QImage();
    return cache->imageForURL(url, size, imageFormat(url), m_arrivals, priority);
}

// Asks for up to twelve images and drops what is returned; the point is that the cache has them
// when the selection moves on.
void VKSelectionsViewController::preloadNeighbours(QSizeF size)
{
    if (!caController)
        return;
    // The rate's sign does not matter: at 12 or -12 preloading stops, and only during auto-select.
    if (caController->isAutoSelect() && std::abs(caController->spinRateDocsPerSecond()) >= kPreloadMaxSpinRate)
        return;
    for (int k = -kPreloadThisMany; k <= kPreloadThisMany; ++k) {
        // Nearer results come first: the priority is 155 one step away and falls to 150 at six. k
        // = 0 is the selection itself, already asked for at 156.
        if (k != 0)
            requestImage(caController->docNearSelections(k), size, kPriorityBoost + float(kPreloadThisMany - std::abs(k)));
    }
}

void VKSelectionsViewController::imageLoaded(const QString& fullImagePath)
{
    // The exact image path: one file's path may begin with another's.
    ZBCAImagePtr item;
    for (const ZBCAImagePtr& selected : currentSelections()) {
        if (selected && VKSelectionFacts::isArrivalOf(fullImagePath, VKSelectionFacts::imageURL(*selected))) {
            item = selected;
            break;
        }
    }
    // Preloaded neighbours arrive here too; they are not selected and need no drawing.
    if (!item)
        return;
    const QString url = VKSelectionFacts::imageURL(*item);
    LayerTransaction::Scope noActions(true);
    for (const LayerPtr& layer : m_multipleSelectionsContainer->sublayers()) {
        if (layer->name() != url)
            continue;
        const QImage thumbnail = requestImage(item, QSizeF(kThumbWidth, kThumbHeight), kPriorityBoost + kPreloadThisMany);
        if (!thumbnail.isNull())
            setThumbnail(*layer, thumbnail);
    }
    if (m_singleSelectionLayer->name() != url || !m_imageCache)
        return;
    const QImage image = m_imageCache->imageForCompleteURLIfReady(fullImagePath);
    if (image.isNull())
        return;
    // A picture left from another result must go before widths are compared, or its 2000 pixels
    // would keep out this result's 800.
    if (m_singleSelectionImageURL != url)
        m_singleSelectionLayer->setContents(QImage());
    // The best image of a result stays: a narrower one that arrives later does not replace it.
    const QImage& present = m_singleSelectionLayer->contents();
    if (present.isNull() || image.width() > present.width())
        setSingleImage(image, url);
}

// Image and path change together; imageLoaded relies on the path to know whose image is shown.
void VKSelectionsViewController::setSingleImage(const QImage& image, const QString& url)
{
    m_singleSelectionLayer->setContents(image);
    m_singleSelectionImageURL = url;
}

QSizeF VKSelectionsViewController::reduceFullResolutionIfNecc(QSizeF size) const
{
    return VKSelectionFacts::reduceToFit(size, _maxImageSizeNeeded);
}

// Acts on a single selection only. While the panel is being built there is no wheel yet, so an
// early resize returns before the root layer is touched.
void VKSelectionsViewController::selectionsViewSizeChanged()
{
    const ZBCAImagePtr item = caController && currentSelections().size() == 1 ? caController->singleSelection() : nullptr;
    if (!item)
        return;
    m_rootLayer->layoutIfNeeded();
    const QSizeF wanted = reduceFullResolutionIfNecc(VKSelectionFacts::imageSize(*item));
    const QImage& present = m_singleSelectionLayer->contents();
    const QSizeF layerPixels = m_singleSelectionLayer->bounds().size() * pixelRatio();
    LayerTransaction::Scope noActions(true);
    // Asks again only if the present image is not at the wanted width and the layer exceeds it on
    // a side. With 1000 by 750 present, a width of 3000 wanted and a layer of 1200 by 700, the
    // larger one is requested; once it is shown, further growth asks for nothing. A missing image
    // counts as width 0.
    if (present.width() != int(wanted.width())
        && (layerPixels.width() > present.width() || layerPixels.height() > present.height())) {
        const QImage larger = requestImage(item, wanted, kPriorityBoost + kPreloadThisMany);
        // A null answer keeps the smaller image; imageLoaded takes the larger one when it arrives.
        if (!larger.isNull())
            setSingleImage(larger, VKSelectionFacts::imageURL(*item));
    }
    const QSizeF viewSize = m_rootLayer->bounds().size();
    const bool exceeds = wanted.width() > viewSize.width() || wanted.height() > viewSize.height();
    // Set even when no new image was requested, because the view's new size alone can change the
    // choice.
    m_singleSelectionLayer->setContentsGravity(exceeds ? ContentsGravity::ResizeAspect : ContentsGravity::Center);
}
