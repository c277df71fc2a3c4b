/*
 * Shares height between two stacked panes by moving the boundary between them. Each pointer step
 * in a drag goes through clamped() for the permitted change and then to resizeViewsBy(), while
 * enforceMinimums() takes the same route with a wish of zero. Both panes have to be set first;
 * until then, or once either is deleted, moves do nothing. Storing is kept apart from moving: the
 * mouse release stores directly, the window resize path through a single-shot timer.
 */
#include "results/VKResultsSplitterView.h"

#include "platform/defaults/UserDefaults.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

VKResultsSplitterView::VKResultsSplitterView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(kBarHeight);
    // Each start() begins the wait afresh, so a run of resizes ends in one write.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kResizeSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &VKResultsSplitterView::storeHeight);
}

void VKResultsSplitterView::setViewOne(QWidget* view, double minimumHeight)
{
    viewOne = view;
    viewOneMinHeight = minimumHeight;
}

void VKResultsSplitterView::setViewTwo(QWidget* view, double minimumHeight)
{
    viewTwo = view;
    viewTwoMinHeight = minimumHeight;
}

// The second test sees the delta already corrected by the first, which is why view two wins. With
// heights 300 and 200 and minimums 267 and 100, a wish of -50 becomes -33 and one of 150 becomes
// 100. With heights 200 and 120, a wish of 0 becomes 67, then 20.
double VKResultsSplitterView::clampDelta(double delta, double heightOne, double heightTwo, double minimumOne,
                                         double minimumTwo)
{
    if (minimumOne > heightOne + delta)
        delta = minimumOne - heightOne;
    if (heightTwo - delta < minimumTwo)
        delta = heightTwo - minimumTwo;
    return delta;
}

double VKResultsSplitterView::clamped(double delta) const
{
    if (!viewOne || !viewTwo)
        return 0.0;
    return clampDelta(delta, viewOne->height(), viewTwo->height(), viewOneMinHeight, viewTwoMinHeight);
}

void VKResultsSplitterView::resizeViewsBy(double delta)
{
    if (!viewOne || !viewTwo)
        return;
    // Rounded once and used for both panes, so their heights keep the same sum.
    const int step = int(std::lround(delta));
    // View one keeps its bottom edge and view two its top edge: the boundary between them moves.
    const QRect one = viewOne->geometry();
    viewOne->setGeometry(one.x(), one.y() - step, one.width(), one.height() + step);
    const QRect two = viewTwo->geometry();
    viewTwo->setGeometry(two.x(), two.y(), two.width(), two.height() - step);
}

void VKResultsSplitterView::enforceMinimums()
{
    // A wish of zero returns just the correction needed: 17 for view one at 250 with a minimum of
    // 267, if view two can spare it.
    resizeViewsBy(clamped(0.0));
    m_settleTimer.start();
}

void VKResultsSplitterView::storeHeight()
{
    if (viewOne)
        UserDefaults::standardUserDefaults().setDouble(viewOne->height(), QStringLiteral("VKResultsHeight"));
}

void VKResultsSplitterView::mousePressEvent(QMouseEvent* event)
{
    originalLocationInViewCoords = event->position().y();
    m_dragMoved = false;
    event->accept();
}

void VKResultsSplitterView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The bar moves with the top of view one, so this is the pointer's travel since the last step;
    // upwards (a smaller y) grows view one.
    const double delta = clamped(originalLocationInViewCoords - event->position().y());
    // A press without movement, or a drag held at a limit, leaves the flag unset and writes
    // nothing.
    if (delta != 0.0) {
        resizeViewsBy(delta);
        m_dragMoved = true;
    }
    event->accept();
}

void VKResultsSplitterView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragMoved)
        storeHeight();
    m_dragMoved = false;
    event->accept();
}

void VKResultsSplitterView::changeEvent(QEvent* event)
{
    // The gradient and bottom edge depend on whether the window is active.
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void VKResultsSplitterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const bool active = isActiveWindow();
    const QColor base = palette().color(QPalette::Button);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0.0, active ? base.lighter(115) : base.lighter(105));
    gradient.setColorAt(1.0, active ? base.darker(112) : base);
    painter.fillRect(bounds, gradient);

    // A centred grip of three lines 20 points long.
    painter.setPen(QPen(palette().color(QPalette::Mid), 1.0));
    const double x = bounds.width() * 0.5 - 10.0;
    // At a height of 10 the lines fall at 2.5, 4.5 and 6.5, the middles of pixel rows.
    const double y0 = std::floor(0.5 * bounds.height()) - 2.5;
    for (double y : {y0, y0 + 2.0, y0 + 4.0})
        painter.drawLine(QPointF(x, y), QPointF(x + 20.0, y));

    const QColor light = palette().color(QPalette::Midlight);
    const QColor dark = palette().color(QPalette::Dark);
    painter.fillRect(QRectF(0, 0, bounds.width(), 1.0), light);
    painter.fillRect(QRectF(0, bounds.height() - 1.0, bounds.width(), 1.0), active ? dark : light);
}

#include "moc_VKResultsSplitterView.cpp"
