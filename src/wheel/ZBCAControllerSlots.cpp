// Slot filling: every kUpdateImagesInterval each slot gets the item of the result that belongs
// there for the current central position, with its thumbnail, size, texts, tag indicator,
// rating stars and selected look.

#include "wheel/ZBCAController.h"

#include "foundation/TextUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "wheel/ZBCAImageLayout.h"
#include "wheel/ZBShadowImage.h"

#include <cmath>

namespace {

const QString kDocNumber = QStringLiteral("docNumber");

double sideFor(int pixels, double room, int minimum)
{
    if (pixels > room)
        return room;
    return std::max(pixels, minimum);
}

} // namespace

bool ZBCAController::showsTagIndicator(const ZBCAImagePtr& item) const
{
    return !item->userTags().isEmpty()
           && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKShowTagsIndicator"));
}

void ZBCAController::updateImages(bool force, bool recolour)
{
    const double c = centralDocPositionNOW();
    const int slotTotal = int(slotCount());
    ++m_passDepth;
    autoSelectImage();
    const int first = int(c - slotTotal * 0.5 + 1.0);
    // From both ends of the run towards its middle: the back of the wheel first, the front last.
    for (int k = 0; k < slotTotal; ++k) {
        const int count = k % 2 == 0 ? first + k / 2 : first + slotTotal - 1 - k / 2;
        Layer* doc = docLayerAtCount(count);
        const ZBCAImagePtr item = docAtCount(count);
        if (!doc)
            continue;
        // A slot that turns to another result is filled whole, even when both results show the
        // same placeholder image.
        const bool moved = doc->valueForKey(kDocNumber).toInt() != count;
        setInfoFromDoc(item, doc, force || moved);
        if (recolour)
            updateTextColoursForDocLayer(doc);
        if (moved)
            doc->setValueForKey(count, kDocNumber);
    }
    --m_passDepth;
    if (m_passDepth == 0 && m_needNewDataInPass) {
        m_needNewDataInPass = false;
        requestNewData();
    }
    m_centralDocAtLastUpdateImagesCall = c;
    m_timeAtLastUpdateImagesCall = AnimationClock::now();
}

bool ZBCAController::setInfoFromDoc(const ZBCAImagePtr& item, Layer* doc, bool force)
{
    if (!doc)
        return false;
    QImage image;
    if (item) {
        doc->setHidden(false);
        image = item->imageOfSize(m_imageSize);
    } else {
        doc->setHidden(true);
    }
    updateSelectedStatus(item, doc);
    Layer* imageLayer = doc->sublayerNamed(QStringLiteral("imageLayer"));
    if (!imageLayer)
        return false;
    if (!force && imageLayer->contents().cacheKey() == image.cacheKey())
        return false;

    const QRectF room = doc->superlayer() ? doc->superlayer()->bounds() : QRectF(QPointF(0, 0), m_imageSize);
    const int minimum = ZBCAImageLayout::shadowImage().minimumSideLength();
    const QSizeF size(sideFor(image.width(), room.width(), minimum), sideFor(image.height(), room.height(), minimum));
    const QRectF bounds(doc->bounds().topLeft(), size);
    doc->setBounds(bounds);
    imageLayer->setBounds(bounds);
    imageLayer->setContents(image);
    if (!item)
        return true;

    const QString name = item->name();
    const QString tags = item->userTagsAsString();
    const float rating = item->rating();
    const QString stars = IntToString(int(rating));
    for (const auto& sublayer : doc->sublayers()) {
        Layer* layer = sublayer.get();
        const QString& layerName = layer->name();
        if (layerName == QLatin1String("nameLayer"))
            setString(QStringLiteral("  ") + (name.isEmpty() ? QStringLiteral("n/a") : name) + QStringLiteral("  "), layer);
        else if (layerName == QLatin1String("hoveredNameLayer"))
            setString(name, layer);
        else if (layerName == QLatin1String("hoveredTagsLayer"))
            setString(tags.isNull() ? QString() : QStringLiteral(" ") + tags, layer);
        else if (layerName == QLatin1String("widthLayer"))
            setString(item->widthString() + QStringLiteral(" x"), layer);
        else if (layerName == QLatin1String("heightLayer"))
            setString(item->heightString(), layer);
        else if (layerName == QLatin1String("tagIndicatorLayer"))
            layer->setHidden(!showsTagIndicator(item));
        else if (layerName.startsWith(QLatin1String("ratingLayer")))
            layer->setHidden(rating < 0.3f || !layerName.endsWith(stars));
    }
    return true;
}

void ZBCAController::updateSelectedStatus(const ZBCAImagePtr& item, Layer* doc)
{
    Layer* name = doc->sublayerNamed(QStringLiteral("nameLayer"));
    if (isSelected(item)) {
        doc->setBackgroundColor(color(6));
        if (name)
            name->setHidden(false);
        if (Layer* hoveredName = doc->sublayerNamed(QStringLiteral("hoveredNameLayer")))
            hoveredName->setHidden(true);
        return;
    }
    if (!doc->backgroundColor().isValid())
        return;
    doc->setBackgroundColor(QColor());
    if (name)
        name->setHidden(true);
}

void ZBCAController::updateTextColoursForDocLayer(Layer* doc)
{
    const QColor titleBackground = ZBCAImageLayout::selectedTitleBackgroundColourByAnalyzingBackgroundColour();
    const QColor titleForeground = ZBCAImageLayout::selectedTitleForegroundColourByAnalyzingBackgroundColour();
    const QColor text = ZBCAImageLayout::textLayerColourByAnalyzingBackgroundColour();
    for (const char* name : {"hoveredTagsLayer", "hoveredNameLayer", "widthLayer", "heightLayer"}) {
        if (auto* layer = dynamic_cast<TextLayer*>(doc->sublayerNamed(QString::fromLatin1(name))))
            layer->setForegroundColor(text);
    }
    if (auto* layer = dynamic_cast<TextLayer*>(doc->sublayerNamed(QStringLiteral("nameLayer")))) {
        layer->setForegroundColor(titleForeground);
        layer->setBackgroundColor(titleBackground);
    }
}

void ZBCAController::setString(const QString& string, Layer* layer)
{
    auto* text = dynamic_cast<TextLayer*>(layer);
    if (!text)
        return;
    if (stringsDifferent(text->string(), string))
        text->setString(string);
    if (string.isEmpty())
        text->setHidden(true);
}

bool ZBCAController::stringsDifferent(const QString& one, const QString& two)
{
    if (one.isNull() != two.isNull())
        return true;
    return one != two;
}

void ZBCAController::docMetaChanged(const QString& path)
{
    const ZBCAImagePtr item = docForPath(path);
    if (!item)
        return;
    const int count = m_firstDocInArray + _docNumberInResultsDict.value(path);
    setInfoFromDoc(item, docLayerAtCount(count), true);
}
