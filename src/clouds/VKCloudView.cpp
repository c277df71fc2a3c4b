/*
 * Carries the behaviour shared by the item clouds: it turns pointer positions into items through
 * the virtual pointToItem and acts on what it finds. A press stores the item under the pointer and
 * the matching release hands it to the section controller; a move updates the tooltip and the path
 * bar; a context menu request goes to the delegate. Section data is fetched anew through a weak
 * pointer at each use, with neutral answers once the controller is gone. The layout functions here
 * only warn and give empty answers, so a subclass has to override them.
 */
#include "clouds/VKCloudView.h"

#include "clouds/VKCloudItems.h"
#include "controls/ControlDrawing.h"
#include "controls/VKToolTip.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/TextUtils.h"
#include "platform/paths/StandardFolders.h"
// VKSection's weak reference to its search controller needs the complete class.
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A tooltip names a folder by at most this many characters of its path; a longer one keeps its
// end, where the folder's own name is.
constexpr int kLongestTooltipPath = 40;
// With the three dots a shortened path has 37 characters, within the limit of 40.
constexpr int kShortenedPathTail = 34;

QString tooltipPath(const QString& filePath)
{
    const QString path = StandardFolders::abbreviateWithTilde(filePath);
    if (path.size() <= kLongestTooltipPath)
        return path;
    return QStringLiteral("...") + path.right(kShortenedPathTail);
}

QString countText(const QVariantMap& item)
{
    return item.value(VKCloudItems::kCount).toString();
}

} // namespace

std::unique_ptr<QMenu> VKCloudViewDelegate::cloudViewMenuForItem(VKCloudView*, const QVariantMap&)
{
    return nullptr;
}

VKCloudView::VKCloudView(VKSectionViewController* sectionViewController, QWidget* parent)
    : QWidget(parent), sectionViewControllerRef(sectionViewController)
{
    setMouseTracking(true);
}

VKCloudView::~VKCloudView() = default;

VKSection* VKCloudView::section() const
{
    return sectionViewControllerRef ? sectionViewControllerRef->section() : nullptr;
}

QVariantList VKCloudView::sectionItems() const
{
    const VKSection* model = section();
    return model ? model->itemArray() : QVariantList();
}

QString VKCloudView::sectionFilterString() const
{
    const VKSection* model = section();
    return model ? model->filterString() : QString();
}

bool VKCloudView::sectionSearchDone() const
{
    const VKSection* model = section();
    // Without a section the search counts as done; otherwise the no-items text would say for good
    // that it is still searching.
    return !model || model->searchDone();
}

QVariantMap VKCloudView::sectionReply() const
{
    const VKSection* model = section();
    return model ? model->sectionDictionary() : QVariantMap();
}

std::unique_ptr<QMenu> VKCloudView::menuForEvent(QPointF point)
{
    const QVariantMap item = pointToItem(point);
    if (item.isEmpty() || !delegateRef)
        return nullptr;
    return delegateRef->cloudViewMenuForItem(this, item);
}

QString VKCloudView::pathForItem(const QVariantMap& item) const
{
    return item.value(VKCloudItems::kFilePath).toString();
}

QString VKCloudView::tooltipForItem(const QVariantMap& item) const
{
    VKCloudStatusTemplate format;
    // An item's own status replaces the four templates, but its placeholders are filled in the
    // same way below.
    if (item.contains(VKCloudItems::kStatus)) {
        format = item.value(VKCloudItems::kStatus).toString();
    } else {
        const int count = VKCloudItems::count(item);
        // Without a window the total is 0; counts below 1 are taken out first, so the all-results
        // text cannot match by accident. With 40 results, "0.35" truncates to 0 and takes the none
        // text, 1 the one-item text, 12 the general text and 40 the all-results text.
        const int numberOfResults = cloudWindowRef ? cloudWindowRef->numberOfResults() : 0;
        // The all-results text wins over the one-item text when the search has a single result.
        if (count < 1)
            format = statusTemplateStringNoneValue;
        else if (count == numberOfResults)
            format = statusTemplateStringAllValue;
        else if (count == 1)
            format = statusTemplateStringOneValue;
        else
            format = statusTemplateStringValue;
    }
    // The count goes in as the item's own text, not as the truncated number that chose the
    // template: "0.35" stays "0.35".
    return ReplacePlaceholders(format, {countText(item), VKCloudItems::title(item), tooltipPath(pathForItem(item))});
}

QVariantMap VKCloudView::pointToItem(QPointF) const
{
    qWarning("VKCloudView: pointToItem: not overridden");
    return {};
}

QRectF VKCloudView::pointToItemRect(QPointF) const
{
    qWarning("VKCloudView: pointToItemRect: not overridden");
    return {};
}

void VKCloudView::dataChanged()
{
    qWarning("VKCloudView: dataChanged: not overridden");
}

float VKCloudView::requiredHeightToFitAllTags()
{
    qWarning("VKCloudView: requiredHeightToFitAllTags: not overridden");
    return 0;
}

QFont VKCloudView::noItemsFont()
{
    // Made once and never freed, like every font the clouds share.
    static const QFont* font = [] {
        auto* italic = new QFont(ControlDrawing::systemFont(11));
        italic->setItalic(true);
        return italic;
    }();
    return *font;
}

QString VKCloudView::stringToDisplayWhenNoItems() const
{
    // While the search runs, an empty list says nothing about the filter, so the filter is looked
    // at only afterwards.
    if (!sectionSearchDone())
        return noItemsStringStillSearchingValue;
    const QString filter = sectionFilterString();
    if (filter.isEmpty())
        return noItemsStringValue;
    return ReplacePlaceholders(noItemsFilteredStringValue, {filter});
}

float VKCloudView::noItemsHeight() const
{
    // Text, font and width have to match those in drawNoItems, or the reserved height no longer
    // fits the drawn text.
    return stringHeightWithFont(stringToDisplayWhenNoItems(), noItemsFont(), float(width()));
}

void VKCloudView::drawNoItems(QPainter& painter) const
{
    painter.save();
    painter.setFont(noItemsFont());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    // Wrapped as noItemsHeight measures it, so a long filter text is not cut off.
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, stringToDisplayWhenNoItems());
    painter.restore();
}

void VKCloudView::mousePressEvent(QMouseEvent* event)
{
    clickedItemAtMouseDownValue = pointToItem(event->position());
    QWidget::mousePressEvent(event);
}

void VKCloudView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Taken out and cleared in one step, so one press applies its item at most once, even when the
    // release ends elsewhere.
    const QVariantMap pressed = std::exchange(clickedItemAtMouseDownValue, QVariantMap());
    const QVariantMap released = pointToItem(event->position());
    // The maps are compared by content: the pointer may move within the item, but a release on a
    // different item, or on one whose count has changed since the press, applies nothing. A press
    // that became a drag arrives here as an empty item.
    if (pressed.isEmpty() || released != pressed)
        return;
    // Applying the item starts a new search, which may replace this cloud's items: nothing of
    // this cloud is read after the call.
    if (sectionViewControllerRef)
        sectionViewControllerRef->itemClicked(released);
}

void VKCloudView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position());
    QWidget::mouseMoveEvent(event);
}

// Runs on each mouse move, so the tooltip is touched only when its text changes; the path bar is
// updated every time.
void VKCloudView::hoverAt(QPointF point)
{
    VKSimpleToolTip* tooltip = cloudWindowRef ? cloudWindowRef->simpleToolTip() : nullptr;
    const QVariantMap item = pointToItem(point);
    if (item.isEmpty()) {
        if (tooltip && !tooltip->toolTipString().trimmed().isEmpty())
            tooltip->setTooltipString(QString());
        if (cloudWindowRef)
            cloudWindowRef->showPathStatus(QString());
        return;
    }
    const QString text = tooltipForItem(item);
    if (tooltip && text != tooltip->toolTipString()) {
        tooltip->setTooltipString(text);
        const QRectF itemRect = pointToItemRect(point);
        // Anchored to the middle of the item's lower edge, not to the pointer, so the tooltip
        // stays put while the pointer moves within the item.
        tooltip->positionTooltipAt(QPointF(itemRect.x() + itemRect.width() * 0.5, itemRect.bottom()), this);
    }
    if (cloudWindowRef)
        cloudWindowRef->showPathStatus(pathForItem(item));
}

void VKCloudView::leaveEvent(QEvent* event)
{
    if (VKSimpleToolTip* tooltip = cloudWindowRef ? cloudWindowRef->simpleToolTip() : nullptr)
        tooltip->setTooltipString(QString());
    QWidget::leaveEvent(event);
}

void VKCloudView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = menuForEvent(event->pos());
    // No item, no delegate and no menu from the delegate all end here, and the event gets its
    // default handling.
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    menu->exec(event->globalPos());
}
