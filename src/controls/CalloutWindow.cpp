/*
 * Places a rounded body with an arrow beside a spot given in screen coordinates, inside the host
 * window, and paints it. A change of spot, arrow height or content size runs layOut, which maps
 * the spot into the host and stores it in tip, then sets the widget's frame and the body within
 * it. Painting builds its outline from those stored values, so a layout has to come first. Until
 * there is both a host and a content widget, layOut does nothing.
 */
#include "controls/CalloutWindow.h"

#include "controls/OverlayHost.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPadding = 4;
constexpr qreal kCornerRadius = 6.0;
// Where a spot "near an end" lies from that end of the edge.
constexpr int kNearEndOffset = 18;

enum class Side { Right, Left, Above, Below };

struct PlacementParts {
    Side side;
    int alignment;  // -1 near the start (left or top), 0 middle, 1 near the end
};

PlacementParts partsOf(int code)
{
    // Indexed by placement code, so the order must match CalloutPlacement. The last three run
    // start, end, middle, unlike the groups before them: code 9 is Below near the start, 11 is
    // Below in the middle.
    static constexpr PlacementParts table[] = {
        {Side::Right, 0}, {Side::Right, -1}, {Side::Right, 1},  {Side::Left, 0},   {Side::Left, -1},  {Side::Left, 1},
        {Side::Above, 0}, {Side::Above, -1}, {Side::Above, 1},  {Side::Below, -1}, {Side::Below, 1}, {Side::Below, 0},
    };
    if (code < 0 || code >= int(std::size(table)))
        return {Side::Below, 0};
    return table[code];
}

// Where the body starts along the arrow's edge so that the spot lands where the alignment wants.
int bodyStart(int spot, int length, int alignment)
{
    // For a spot at 200 and a body 100 long, the start is 182 near the start, 118 near the end and
    // 150 in the middle.
    if (alignment < 0)
        return spot - kNearEndOffset;
    if (alignment > 0)
        return spot - (length - kNearEndOffset);
    return spot - length / 2;
}

int clampInto(int start, int length, int hostLength)
{
    // A host without a size gives no range to clamp to.
    if (hostLength <= 0)
        return start;
    // The inner max keeps the upper bound from dropping below 0, which std::clamp requires. A
    // piece longer than the host therefore starts at 0; one of 120 in a host of 300 may start
    // anywhere from 0 to 180.
    return std::clamp(start, 0, std::max(0, hostLength - length));
}

} // namespace

CalloutWindow::CalloutWindow(QWidget* content, QPoint attachedPoint, int placement, qreal distance)
    : content(content), overlayHost(new OverlayHost(this)), screenPoint(attachedPoint), placementCode(placement), distanceToSpot(distance)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    if (content) {
        content->setParent(this);
        // The filter is how a resize of the content reaches layOut.
        content->installEventFilter(this);
    }
    hide();
}

CalloutWindow::~CalloutWindow() = default;

void CalloutWindow::setBorderWidth(qreal width)
{
    borderWidth = width;
    update();
}

void CalloutWindow::setArrowHeight(qreal height)
{
    arrowHeight = std::max<qreal>(0, height);
    layOut();
}

void CalloutWindow::setHostWindow(QWidget* host)
{
    overlayHost->setHost(host);
}

QWidget* CalloutWindow::hostWindow() const
{
    return overlayHost->host();
}

void CalloutWindow::setAttachedPoint(QPoint point)
{
    screenPoint = point;
    // A host already set is kept, even if the new point lies over another window. With no widget
    // of ours under the point the active window serves, and if that is null too, layOut returns
    // early.
    if (!hostWindow()) {
        QWidget* under = QApplication::widgetAt(point);
        setHostWindow(under ? under : QApplication::activeWindow());
    }
    layOut();
}

void CalloutWindow::orderFront()
{
    // Without a parent the callout would appear as a window of its own.
    if (!hostWindow())
        return;
    layOut();
    show();
    raise();
}

void CalloutWindow::orderOut()
{
    hide();
}

void CalloutWindow::layOut()
{
    QWidget* host = hostWindow();
    if (!host || !content)
        return;
    const QSize contentSize = content->size();
    const int bodyWidth = contentSize.width() + 2 * kPadding;
    const int bodyHeight = contentSize.height() + 2 * kPadding;
    // Rounded up so that a fractional height still fits in the frame: 9.5 reserves 10.
    const int arrow = int(std::ceil(arrowHeight));
    const int gap = int(std::round(distanceToSpot));
    // The callout is a child of the host, so these are also the coordinates its frame is set in.
    // They depend on where the host is now and are mapped afresh at each layout.
    tip = host->mapFromGlobal(screenPoint);
    const PlacementParts parts = partsOf(placementCode);
    QRect frame;
    switch (parts.side) {
    case Side::Below:
    case Side::Above: {
        const int left = clampInto(bodyStart(tip.x(), bodyWidth, parts.alignment), bodyWidth, host->width());
        // With the spot at y 200, a gap of 4, an arrow of 10 and a body of 40, Above starts at 146
        // and ends at 196, while Below starts at 204.
        const int top = parts.side == Side::Below ? tip.y() + gap : tip.y() - gap - arrow - bodyHeight;
        frame = QRect(left, top, bodyWidth, bodyHeight + arrow);
        body = QRect(0, parts.side == Side::Below ? arrow : 0, bodyWidth, bodyHeight);
        break;
    }
    case Side::Right:
    case Side::Left: {
        const int top = clampInto(bodyStart(tip.y(), bodyHeight, parts.alignment), bodyHeight, host->height());
        const int left = parts.side == Side::Right ? tip.x() + gap : tip.x() - gap - arrow - bodyWidth;
        frame = QRect(left, top, bodyWidth + arrow, bodyHeight);
        body = QRect(parts.side == Side::Right ? arrow : 0, 0, bodyWidth, bodyHeight);
        break;
    }
    }
    setGeometry(frame);
    content->move(body.topLeft() + QPoint(kPadding, kPadding));
    update();
}

QPainterPath CalloutWindow::outline() const
{
    QPainterPath path;
    // Inset by half a pixel so that a border 1 wide, centred on the outline, stays within the
    // body.
    const QRectF bodyF = QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(bodyF, kCornerRadius, kCornerRadius);
    if (arrowHeight <= 0)
        return path;
    // Both points are in the host's coordinates, so their difference is the spot in the callout's
    // own.
    const QPointF spot = QPointF(tip - pos());
    const qreal half = arrowHeight;
    const qreal margin = kCornerRadius + half;
    QPolygonF arrow;
    switch (partsOf(placementCode).side) {
    case Side::Below: {
        const qreal x = std::clamp(spot.x(), bodyF.left() + margin, bodyF.right() - margin);
        arrow << QPointF(x - half, bodyF.top() + 1) << QPointF(x, bodyF.top() - arrowHeight) << QPointF(x + half, bodyF.top() + 1);
        break;
    }
    case Side::Above: {
        const qreal x = std::clamp(spot.x(), bodyF.left() + margin, bodyF.right() - margin);
        arrow << QPointF(x - half, bodyF.bottom() - 1) << QPointF(x, bodyF.bottom() + arrowHeight) << QPointF(x + half, bodyF.bottom() - 1);
        break;
    }
    case Side::Right: {
        const qreal y = std::clamp(spot.y(), bodyF.top() + margin, bodyF.bottom() - margin);
        arrow << QPointF(bodyF.left() + 1, y - half) << QPointF(bodyF.left() - arrowHeight, y) << QPointF(bodyF.left() + 1, y + half);
        break;
    }
    case Side::Left: {
        const qreal y = std::clamp(spot.y(), bodyF.top() + margin, bodyF.bottom() - margin);
        arrow << QPointF(bodyF.right() - 1, y - half) << QPointF(bodyF.right() + arrowHeight, y) << QPointF(bodyF.right() - 1, y + half);
        break;
    }
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    // The arrow's base lies 1 inside the body, so the shapes overlap and unite into one outline;
    // the border then shows no line where they meet.
    return path.united(arrowPath);
}

void CalloutWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    painter.fillPath(path, QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.88f));
    // A pen of width 0 would still draw a hairline in Qt, so no border means no stroke at all.
    if (borderWidth > 0)
        painter.strokePath(path, QPen(QColor::fromRgbF(1, 1, 1, 0.6f), borderWidth));
}

bool CalloutWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The content already has its new size when this event arrives, so layOut can read it. The
    // event itself still goes on to the content.
    if (watched == content && event->type() == QEvent::Resize)
        layOut();
    return QWidget::eventFilter(watched, event);
}

#include "moc_CalloutWindow.cpp"
