// Slot filling: every kUpdateImagesInterval each slot gets the item of the result that belongs
// there for the current central position, with its thumbnail, size, texts, tag indicator,
// rating stars and selected look.
//
// The pass runs whether or not anything moves, so a slot remembers its named layers and what the
// last pass put there: an unchanged slot costs one image look-up (the only way to learn that a
// thumbnail has arrived) and a few comparisons.

#include "wheel/ZBCAController.h"

#include "foundation/TextUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "wheel/ZBCAImageLayout.h"
#include "wheel/ZBShadowImage.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <utility>

namespace {

// Passes in a row that found nothing to do before the timer rests: a pass just after a stop
// still sees the last frame's position settle.
constexpr int kIdlePassesBeforeRest = 3;

const QString kDocNumber = QStringLiteral("docNumber");
constexpr double kSelectionOutlineWidth = 4.0;

// The slot's size in points for an image asked for at asked pixels: a thumbnail is shown at the
// pixel density it was asked for, while an image below the request on both sides is the original
// itself and shown at its own size, as at a density of 1. It then shrinks to fit the room with
// its aspect kept, and no side goes below the shadow's minimum.
QSizeF sizeInSlot(QSize pixels, QSizeF asked, qreal ratio, QSizeF room, int minimum)
{
    QSizeF size(pixels);
    if (pixels.width() >= asked.width() || pixels.height() >= asked.height())
        size /= ratio;
    if (size.width() > room.width() || size.height() > room.height())
        size *= std::min(room.width() / size.width(), room.height() / size.height());
    return QSizeF(std::max(std::round(size.width()), double(minimum)), std::max(std::round(size.height()), double(minimum)));
}

TextLayer* textSublayer(const Layer& doc, const QString& name)
{
    return dynamic_cast<TextLayer*>(doc.sublayerNamed(name));
}

} // namespace

bool ZBCAController::showsTagIndicator(const ZBCAImagePtr& item) const
{
    return !item->userTags().isEmpty()
           && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKShowTagsIndicator"));
}

qreal ZBCAController::thumbnailPixelRatio() const
{
    return m_view ? std::max<qreal>(1.0, m_view->paintedPixelRatio()) : 1.0;
}

bool ZBCAController::slotsCurrent() const
{
    if (m_wheel.empty() || m_slots.size() != m_wheel.size() * m_wheel.front()->sublayers().size())
        return false;
    const auto docOf = [](const Layer& column, size_t row) {
        const auto& slot = column.sublayers()[row];
        return slot->sublayers().empty() ? nullptr : slot->sublayers().front().get();
    };
    const Layer& last = *m_wheel.back();
    return !m_slots.empty() && m_slots.front().doc == docOf(*m_wheel.front(), 0)
           && !last.sublayers().empty() && m_slots.back().doc == docOf(last, last.sublayers().size() - 1);
}

void ZBCAController::collectSlots()
{
    m_slots.clear();
    for (const LayerPtr& column : m_wheel) {
        for (const LayerPtr& background : column->sublayers()) {
            Slot slot;
            slot.doc = background->sublayers().empty() ? nullptr : background->sublayers().front().get();
            if (slot.doc) {
                const Layer& doc = *slot.doc;
                slot.image = doc.sublayerNamed(QStringLiteral("imageLayer"));
                slot.name = textSublayer(doc, QStringLiteral("nameLayer"));
                slot.hoveredName = textSublayer(doc, QStringLiteral("hoveredNameLayer"));
                slot.hoveredTags = textSublayer(doc, QStringLiteral("hoveredTagsLayer"));
                slot.width = textSublayer(doc, QStringLiteral("widthLayer"));
                slot.height = textSublayer(doc, QStringLiteral("heightLayer"));
                slot.tagIndicator = doc.sublayerNamed(QStringLiteral("tagIndicatorLayer"));
                for (int n = 1; n <= 5; ++n)
                    slot.ratings[size_t(n - 1)] = doc.sublayerNamed(QStringLiteral("ratingLayer") + QString::number(n));
                slot.count = doc.valueForKey(kDocNumber).toInt();
            }
            m_slots.push_back(slot);
        }
    }
}

ZBCAController::Slot* ZBCAController::slotAtCount(int count)
{
    if (!slotsCurrent())
        collectSlots();
    int column = 0;
    const int row = itemNumberToRow(count, &column);
    const int columns = int(m_wheel.size());
    const int rows = columns > 0 ? int(m_slots.size()) / columns : 0;
    if (row >= rows)
        return nullptr;
    const size_t index = size_t((((column % columns) + columns) % columns) * rows + row);
    return m_slots[index].doc ? &m_slots[index] : nullptr;
}

ZBCAController::Slot* ZBCAController::slotOfDocLayer(const Layer* doc)
{
    if (!doc)
        return nullptr;
    if (!slotsCurrent())
        collectSlots();
    for (Slot& slot : m_slots) {
        if (slot.doc == doc)
            return &slot;
    }
    return nullptr;
}

void ZBCAController::timedPass()
{
    updateImages(false, false);
    m_idlePasses = m_lastPassIdle ? m_idlePasses + 1 : 0;
    if (m_idlePasses >= kIdlePassesBeforeRest)
        m_updateImagesTimer.stop();
}

void ZBCAController::wakeSlotUpdates()
{
    m_idlePasses = 0;
    if (m_updateImagesTimer.isActive())
        return;
    m_updateImagesTimer.start();
    emit slotUpdatesWoke();
}

void ZBCAController::passSoon()
{
    if (!m_passSoonTimer.isActive())
        m_passSoonTimer.start();
}

bool ZBCAController::eventFilter(QObject* watched, QEvent* event)
{
    // A paint follows every change of the tree, of the view's size and of its screen.
    if (watched == m_view && event->type() == QEvent::Paint) {
        wakeSlotUpdates();
        // The filter runs before the view paints: the news goes out once this paint is done.
        if (std::exchange(m_slotImagesToReport, false))
            QMetaObject::invokeMethod(this, &ZBCAController::slotImagesPainted, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ZBCAController::updateImages(bool force, bool recolour)
{
    const double c = centralDocPositionNOW();
    const int slotTotal = int(slotCount());
    const double now = AnimationClock::now();
    bool busy = m_autoSelect || c != m_centralDocAtLastUpdateImagesCall || m_rootLayer->latestAnimationEnd() > now
                || m_selectionGeneration != m_selectionGenerationAtLastPass;
    m_selectionGenerationAtLastPass = m_selectionGeneration;
    ++m_passDepth;
    autoSelectImage();
    // Thumbnails are asked for in device pixels: a change of screen density asks for all anew.
    const qreal ratio = thumbnailPixelRatio();
    if (ratio != m_thumbnailPixelRatio) {
        m_thumbnailPixelRatio = ratio;
        force = true;
    }
    const int first = int(c - slotTotal * 0.5 + 1.0);
    int shownItems = 0;
    bool awaited = false;
    // From both ends of the run towards its middle: the back of the wheel first, the front last.
    for (int k = 0; k < slotTotal; ++k) {
        const int count = k % 2 == 0 ? first + k / 2 : first + slotTotal - 1 - k / 2;
        Slot* slot = slotAtCount(count);
        const ZBCAImagePtr item = docAtCount(count);
        if (!slot)
            continue;
        // A slot that turns to another result is filled whole, even when both results show the
        // same placeholder image.
        const bool moved = slot->count != count;
        busy |= fillSlot(*slot, item, force || moved) || moved;
        if (item) {
            ++shownItems;
            awaited |= item->awaitsImage();
        }
        if (recolour)
            updateTextColoursForDocLayer(slot->doc);
        if (moved) {
            slot->doc->setValueForKey(count, kDocNumber);
            slot->count = count;
        }
    }
    --m_passDepth;
    busy |= awaited || m_needNewDataInPass;
    const bool filled = shownItems > 0 && !awaited;
    if (filled && !m_slotImagesFilled)
        m_slotImagesToReport = true;
    m_slotImagesFilled = filled;
    m_lastPassIdle = !busy;
    if (m_passDepth == 0 && m_needNewDataInPass) {
        m_needNewDataInPass = false;
        requestNewData();
    }
    m_centralDocAtLastUpdateImagesCall = c;
    m_timeAtLastUpdateImagesCall = AnimationClock::now();
}

bool ZBCAController::setInfoFromDoc(const ZBCAImagePtr& item, Layer* doc, bool force)
{
    Slot* slot = slotOfDocLayer(doc);
    return slot && fillSlot(*slot, item, force);
}

bool ZBCAController::fillSlot(Slot& slot, const ZBCAImagePtr& item, bool force)
{
    Layer* doc = slot.doc;
    const QSizeF asked = m_imageSize * m_thumbnailPixelRatio;
    QImage image;
    if (item) {
        doc->setHidden(false);
        image = item->imageOfSize(asked);
    } else {
        doc->setHidden(true);
    }
    if (force || slot.item.lock() != item || slot.selectionGeneration != m_selectionGeneration) {
        showSelectedState(slot, item);
        slot.item = item;
        slot.selectionGeneration = m_selectionGeneration;
    }
    Layer* imageLayer = slot.image;
    if (!imageLayer)
        return false;
    if (!force && imageLayer->contents().cacheKey() == image.cacheKey())
        return false;

    const QRectF room = doc->superlayer() ? doc->superlayer()->bounds() : QRectF(QPointF(0, 0), m_imageSize);
    const int minimum = ZBCAImageLayout::shadowImage().minimumSideLength();
    const QRectF bounds(doc->bounds().topLeft(), sizeInSlot(image.size(), asked, m_thumbnailPixelRatio, room.size(), minimum));
    doc->setBounds(bounds);
    imageLayer->setBounds(bounds);
    imageLayer->setContents(image);
    if (!item)
        return true;

    const QString name = item->name();
    const QString tags = item->userTagsAsString();
    const float rating = item->rating();
    setString(QStringLiteral("  ") + (name.isEmpty() ? QStringLiteral("n/a") : name) + QStringLiteral("  "), slot.name);
    setString(name, slot.hoveredName);
    setString(tags.isNull() ? QString() : QStringLiteral(" ") + tags, slot.hoveredTags);
    setString(item->widthString() + QStringLiteral(" x"), slot.width);
    setString(item->heightString(), slot.height);
    if (slot.tagIndicator)
        slot.tagIndicator->setHidden(!showsTagIndicator(item));
    for (int n = 1; n <= 5; ++n) {
        if (Layer* stars = slot.ratings[size_t(n - 1)])
            stars->setHidden(rating < 0.3f || int(rating) != n);
    }
    return true;
}

void ZBCAController::updateSelectedStatus(const ZBCAImagePtr& item, Layer* doc)
{
    if (Slot* slot = slotOfDocLayer(doc))
        showSelectedState(*slot, item);
}

void ZBCAController::showSelectedState(Slot& slot, const ZBCAImagePtr& item)
{
    Layer* doc = slot.doc;
    // The photo covers its slot's background, so the selection is also outlined on the photo.
    if (isSelected(item)) {
        doc->setBackgroundColor(color(6));
        if (slot.image) {
            slot.image->setBorderColor(QGuiApplication::palette().color(QPalette::Highlight));
            slot.image->setBorderWidth(kSelectionOutlineWidth);
        }
        if (slot.name)
            slot.name->setHidden(false);
        if (slot.hoveredName)
            slot.hoveredName->setHidden(true);
        return;
    }
    if (slot.image)
        slot.image->setBorderWidth(0.0);
    if (!doc->backgroundColor().isValid())
        return;
    doc->setBackgroundColor(QColor());
    if (slot.name)
        slot.name->setHidden(true);
}

void ZBCAController::updateTextColoursForDocLayer(Layer* doc)
{
    const QColor titleBackground = ZBCAImageLayout::selectedTitleBackgroundColourByAnalyzingBackgroundColour();
    const QColor titleForeground = ZBCAImageLayout::selectedTitleForegroundColourByAnalyzingBackgroundColour();
    const QColor text = ZBCAImageLayout::textLayerColourByAnalyzingBackgroundColour();
    for (const char* name : {"hoveredTagsLayer", "hoveredNameLayer", "widthLayer", "heightLayer"}) {
        if (TextLayer* layer = textSublayer(*doc, QString::fromLatin1(name)))
            layer->setForegroundColor(text);
    }
    if (TextLayer* layer = textSublayer(*doc, QStringLiteral("nameLayer"))) {
        layer->setForegroundColor(titleForeground);
        layer->setBackgroundColor(titleBackground);
    }
    ZBCAImageLayout::layoutManager()->matchBackground(*doc);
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
    wakeSlotUpdates();
    const ZBCAImagePtr item = docForPath(path);
    if (!item)
        return;
    const int count = m_firstDocInArray + _docNumberInResultsDict.value(path);
    if (Slot* slot = slotAtCount(count))
        fillSlot(*slot, item, true);
}
