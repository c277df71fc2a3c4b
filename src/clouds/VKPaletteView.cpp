/*
 * Draws the palette as a stack of rows of colour swatches and lets a colour be clicked or dragged
 * out. dataChanged refills the rows from the section, and painting reads them from there. Each
 * paint also rebuilds the list of drawn items and their rectangles, which the pointer functions
 * search, so clicks and tooltips follow the last painted state. A press with the left button arms
 * a drag; once the pointer has gone far enough, the drag takes over and the click stored by the
 * base class is dropped.
 */
#include "clouds/VKPaletteView.h"

#include "clouds/VKCloudItems.h"
#include "controls/ControlDrawing.h"
#include "images/ZBPaletteColour.h"
#include "platform/strings/StringTables.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kBoxEdge = ControlDrawing::deviceGrey(2.0 / 3.0);
const QColor kTextGrey = ControlDrawing::deviceGrey(1.0 / 3.0);

QString localized(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

bool isTitled(const QVariantMap& item, const QString& title)
{
    return VKCloudItems::title(item) == title;
}

// The mark of a search for similar colours: three overlapping discs of a palette, centred in box.
void drawSimilarColoursMark(QPainter& painter, const QRectF& box)
{
    // Three discs whose centres lie 0.6 of a diameter apart span 1 + 2 * 0.6 = 2.2 diameters,
    // hence the divisor.
    const qreal diameter = std::min(box.height(), box.width() / 2.2);
    const qreal step = diameter * 0.6;
    const QPointF centre = box.center();
    const QColor discs[] = {ControlDrawing::deviceRGB(0.90, 0.30, 0.25), ControlDrawing::deviceRGB(0.30, 0.70, 0.35),
                            ControlDrawing::deviceRGB(0.25, 0.45, 0.90)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QColor colour = discs[i];
        colour.setAlphaF(0.85f);
        painter.setBrush(colour);
        const QPointF middle(centre.x() + (i - 1) * step, centre.y());
        painter.drawEllipse(middle, diameter / 2, diameter / 2);
    }
    painter.restore();
}

} // namespace

VKPaletteView::VKPaletteView(VKSectionViewController* sectionViewController, QWidget* parent)
    : VKCloudView(sectionViewController, parent)
{
    setStatusTemplateString(localized("VKStatusPaletteTemplate"));
    setStatusTemplateStringNone(localized("VKStatusPaletteTemplateNone"));
    setStatusTemplateStringAll(localized("VKStatusPaletteTemplateAll"));
    setStatusTemplateStringOne(localized("VKStatusPaletteTemplateOne"));
}

VKPaletteView::~VKPaletteView() = default;

QString VKPaletteView::tooltipForItem(const QVariantMap& item) const
{
    if (isTitled(item, VKPaletteRows::kRemoveGeniusSearch))
        return localized("VKGeniusSearchPaletteViewTooltip");
    return VKCloudView::tooltipForItem(item);
}

void VKPaletteView::dataChanged()
{
    rowsValue.setItems(sectionItems());
}

bool VKPaletteView::hasNoItems() const
{
    const int numberOfResults =
        int(std::trunc(VKCloudItems::leadingNumber(sectionReply().value(QStringLiteral("numberOfResults")))));
    // Fewer than three items count as nothing to show. The reply's full list is measured, so a
    // "totalDocs" item counts here though it is never drawn.
    return numberOfResults == 0 || sectionItems().size() < 3;
}

float VKPaletteView::requiredHeightToFitAllTags()
{
    return hasNoItems() ? noItemsHeight() : kNumRowsOfColor * kLineHeight;
}

QImage VKPaletteView::imageForItem(const QVariantMap& item, float height)
{
    // Titles that are not numbers convert to 0, so these two are sorted out first; drawRow does
    // the same for the similar-colours item before it would get here.
    if (isTitled(item, VKPaletteRows::kTotalDocs) || isTitled(item, VKPaletteRows::kAlpha))
        return {};
    return ZBPaletteColour::imageFromPaletteIndex(VKCloudItems::title(item).toInt(), height);
}

QColor VKPaletteView::colorForItem(const QVariantMap& item)
{
    if (isTitled(item, VKPaletteRows::kTotalDocs) || isTitled(item, VKPaletteRows::kAlpha))
        return Qt::white;
    return ZBPaletteColour::indexToNSColor(VKCloudItems::title(item).toInt());
}

std::optional<QColor> VKPaletteView::colorForDrag(const QVariantMap& item)
{
    if (item.isEmpty() || isTitled(item, VKPaletteRows::kRemoveGeniusSearch))
        return std::nullopt;
    return colorForItem(item);
}

bool VKPaletteView::isDragDistance(QPointF from, QPointF to)
{
    return std::abs(to.x() - from.x()) >= kDragDistance || std::abs(to.y() - from.y()) >= kDragDistance;
}

void VKPaletteView::clearDrawnItems()
{
    drawnRects.clear();
    drawnItems.clear();
}

void VKPaletteView::addDrawnItem(const QVariantMap& item, const QRectF& rect)
{
    // Items and rectangles are appended together, so one index serves both. Past the limit an item
    // is still painted but the pointer does not find it.
    if (drawnItems.size() >= kMaxDrawnItems)
        return;
    drawnItems.append(item);
    drawnRects.append(rect);
}

int VKPaletteView::drawnIndexAt(QPointF point) const
{
    for (qsizetype index = 0; index < drawnRects.size(); ++index) {
        // The rectangles are the swatches, not the full cells, so a point in the gap between two
        // swatches finds nothing.
        if (drawnRects[index].contains(point))
            return int(index);
    }
    return -1;
}

QRectF VKPaletteView::pointToItemRect(QPointF point) const
{
    const int index = drawnIndexAt(point);
    return index < 0 ? QRectF() : drawnRects[index];
}

QVariantMap VKPaletteView::pointToItem(QPointF point) const
{
    const int index = drawnIndexAt(point);
    return index < 0 ? QVariantMap() : drawnItems[index].toMap();
}

void VKPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Cleared before the early return, so that the no-items text leaves no old swatches to click.
    clearDrawnItems();
    if (hasNoItems()) {
        drawNoItems(painter);
        return;
    }
    const qreal rowHeight = height() / qreal(kNumRowsOfColor);
    for (int row = 0; row < kNumRowsOfColor; ++row) {
        const QVariantList& items = rowsValue.mainRows()[row];
        const QRectF rect(0, row * rowHeight, width(), rowHeight);
        drawRow(painter, items.isEmpty() ? VKPaletteRows::rowForColorIndexSingleItem(row) : items, rect);
    }
}

void VKPaletteView::drawRow(QPainter& painter, const QVariantList& row, const QRectF& rect)
{
    qreal x = rect.left();
    const qreal y = rect.top();
    const qreal h = rect.height();
    for (const QVariant& value : row) {
        const QVariantMap item = value.toMap();
        const qreal w = rowsValue.rectWidthForItem(item, width());
        const QRectF cell(x, y, w, h);
        // A cell 40 wide at x 100 holds a swatch from 101 to 139, and the next swatch starts at
        // 141: a gap of 2 between neighbours and of 1 between rows.
        const QRectF swatch(x + 1, y, w - 2, h - 1);
        addDrawnItem(item, swatch);
        if (isTitled(item, VKPaletteRows::kRemoveGeniusSearch)) {
            drawItemAsGenius(painter, cell);
        } else if (isTitled(item, VKPaletteRows::kAlpha)) {
            drawItemAsText(painter, item, cell);
        } else if (VKCloudItems::clickRemoves(item)) {
            // An item already in the search has its swatch pulled in to make room for an outline;
            // the half-pixel offsets below centre the pen of width 1 on whole pixels.
            drawSwatch(painter, item, QRectF(x + 3, y + 3, w - 6, h - 7));
            painter.setPen(QPen(kBoxEdge, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 2));
        } else {
            drawSwatch(painter, item, swatch);
        }
        x += w;
    }
}

void VKPaletteView::drawSwatch(QPainter& painter, const QVariantMap& item, const QRectF& target) const
{
    // Narrow cells do get here: a selected cell 5 wide leaves 5 - 6 = -1 for the swatch, and only
    // its outline shows.
    if (target.width() <= 0 || target.height() <= 0)
        return;
    // Swatches are gradients, so one made at this screen's pixel height scales smoothly across.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // With rows 20 high on a screen of ratio 2 the image is made (20 - 1) * 2 = 38 pixels high.
    const QImage image = imageForItem(item, float(std::ceil((height() / qreal(kNumRowsOfColor) - 1) * ratio)));
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void VKPaletteView::drawItemAsText(QPainter& painter, const QVariantMap& item, const QRectF& cell)
{
    const qreal x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    const bool selected = VKCloudItems::clickRemoves(item);
    // The frame comes from overpainting: the white box leaves a grey edge 1 wide, or 3 wide when
    // the item is selected.
    painter.fillRect(QRectF(x + 1, y, w - 2, h - 1), kBoxEdge);
    const QRectF box = selected ? QRectF(x + 4, y + 3, w - 8, h - 7) : QRectF(x + 2, y + 1, w - 4, h - 3);
    painter.fillRect(box, Qt::white);
    const QFont font = ControlDrawing::font(QStringLiteral("DejaVu Sans"), 11);
    const QString title = VKCloudItems::title(item);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title);
    painter.setFont(font);
    painter.setPen(kTextGrey);
    // The selected box ends 2 higher and the smaller offset makes up for it: both baselines lie 7
    // above the cell's bottom, so the title does not jump when selected.
    painter.drawText(QPointF(box.center().x() - textWidth / 2, box.bottom() - (selected ? 3 : 5)), title);
}

void VKPaletteView::drawItemAsGenius(QPainter& painter, const QRectF& cell)
{
    const QRectF frame(cell.x() + 1, cell.y(), cell.width() - 2, cell.height() - 1);
    painter.fillRect(frame, kBoxEdge);
    const QRectF box = frame.adjusted(3, 3, -3, -3);
    painter.fillRect(box, Qt::white);
    drawSimilarColoursMark(painter, box.adjusted(1, 1, -1, -1));
}

void VKPaletteView::mousePressEvent(QMouseEvent* event)
{
    dragStartPoint = event->position();
    dragPossible = event->button() == Qt::LeftButton;
    VKCloudView::mousePressEvent(event);
}

void VKPaletteView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragPossible && (event->buttons() & Qt::LeftButton) && isDragDistance(dragStartPoint, event->position())) {
        // One attempt for each press: an item without a colour keeps its click, and later moves do
        // not try again.
        dragPossible = false;
        if (const std::optional<QColor> colour = colorForDrag(clickedItemAtMouseDown())) {
            // The drag takes the release: the press must not apply its item as well.
            forgetClickedItem();
            // The drag runs its own event loop until the drop, so the click has to be forgotten
            // before this call.
            dragColor(*colour);
        }
    }
    VKCloudView::mouseMoveEvent(event);
}

void VKPaletteView::dragColor(const QColor& colour)
{
    auto* data = new QMimeData;
    data->setColorData(colour);
    const qreal ratio = devicePixelRatioF();
    // Made at 24 by 16 times the ratio in real pixels, then marked with that ratio, so it still
    // shows at 24 by 16 on dense screens.
    QPixmap swatch(QSize(24, 16) * ratio);
    swatch.setDevicePixelRatio(ratio);
    swatch.fill(colour);
    auto* drag = new QDrag(this);
    // The drag owns the mime data from here on, and Qt deletes the drag object itself once it is
    // done.
    drag->setMimeData(data);
    drag->setPixmap(swatch);
    drag->exec(Qt::CopyAction);
}
