#include "platform/layers/LayerHostWidget.h"

#include "platform/layers/LayerRenderer.h"
#include "platform/layers/LayerTransaction.h"

#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

// The screen's refresh interval in whole milliseconds, rounded down; 60 Hz when the screen does
// not say.
int refreshIntervalMs(const QWidget& widget)
{
    const QScreen* screen = widget.screen();
    const double rate = screen && screen->refreshRate() >= 20.0 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::floor(1000.0 / rate)));
}

} // namespace

LayerHostWidget::LayerHostWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setInterval(refreshIntervalMs(*this));
    connect(&m_frameTimer, &QTimer::timeout, this, &LayerHostWidget::frameTick);
}

LayerHostWidget::~LayerHostWidget()
{
    if (m_root)
        m_root->setChangeObserver({});
}

void LayerHostWidget::setRootLayer(std::shared_ptr<Layer> root)
{
    if (m_root)
        m_root->setChangeObserver({});
    m_root = std::move(root);
    if (m_root) {
        // While frames are paced, the next one shows the change: an update now would add a frame
        // out of step.
        m_root->setChangeObserver([this] {
            if (!m_frameTimer.isActive())
                update();
        });
        fitRootLayer();
    }
    update();
}

void LayerHostWidget::fitRootLayer()
{
    // Also before painting and hit testing: a hidden widget hears of a resize only when shown.
    LayerTransaction::Scope noActions(true);
    m_root->setAnchorPoint(QPointF(0.5, 0.5));
    m_root->setBounds(QRectF(0, 0, width(), height()));
    m_root->setPosition(QPointF(width() / 2.0, height() / 2.0));
}

QPointF LayerHostWidget::toLayerPoint(const QPointF& widgetPoint) const
{
    return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

QPointF LayerHostWidget::toWidgetPoint(const QPointF& layerPoint) const
{
    return QPointF(layerPoint.x(), height() - layerPoint.y());
}

Layer* LayerHostWidget::layerAt(const QPointF& widgetPoint) const
{
    if (!m_root)
        return nullptr;
    const_cast<LayerHostWidget*>(this)->fitRootLayer();
    m_root->layoutIfNeeded();
    return m_root->hitTest(toLayerPoint(widgetPoint), LayerTree::Presentation);
}

void LayerHostWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        fitRootLayer();
}

void LayerHostWidget::paintEvent(QPaintEvent*)
{
    if (!m_root)
        return;
    fitRootLayer();
    m_root->layoutIfNeeded();
    const double now = AnimationClock::now();
    QPainter painter(this);
    m_paintedPixelRatio = pixelRatioOf(painter);
    const QTransform toWidget(1, 0, 0, -1, 0, height());
    if (m_movingFrameDensity == MovingFrameDensity::OnePixelPerPoint && m_paintedPixelRatio > 1 && somethingMoves(now))
        paintMovingFrame(painter, toWidget, now);
    else
        LayerRenderer::render(painter, *m_root, toWidget, now);
    painter.end();
    // Frames follow the clock, so a slow frame only shows fewer positions, never a slower wheel.
    // A running timer is left alone: restarting it here would add the paint to every interval.
    if (somethingMoves(now) && !m_frameTimer.isActive()) {
        m_frameTimer.setInterval(refreshIntervalMs(*this));
        m_frameTimer.start();
    }
}

void LayerHostWidget::paintMovingFrame(QPainter& painter, const QTransform& toWidget, double now)
{
    // Enlarged without smoothing. The cached subtree images keep the full density (a frame this
    // sparse reads them at half), so nothing is drawn again when the tree comes to rest.
    if (m_movingFrame.size() != size())
        m_movingFrame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_movingFrame.fill(Qt::transparent);
    QPainter framePainter(&m_movingFrame);
    LayerRenderer::render(framePainter, *m_root, toWidget, now, m_paintedPixelRatio);
    framePainter.end();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(rect()), m_movingFrame);
}

bool LayerHostWidget::somethingMoves(double now) const
{
    return m_root && now < m_root->latestAnimationEnd();
}

void LayerHostWidget::frameTick()
{
    // Once nothing moves, one more frame shows where everything came to rest.
    if (!somethingMoves(AnimationClock::now()))
        m_frameTimer.stop();
    emit frameRequested();
    update();
}

#include "moc_LayerHostWidget.cpp"
