#include "platform/layers/LayerHostWidget.h"

#include "platform/layers/LayerRenderer.h"
#include "platform/layers/LayerTransaction.h"

#include <QPainter>

namespace {
constexpr int kFrameIntervalMs = 16;
}

LayerHostWidget::LayerHostWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(kFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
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
        m_root->setChangeObserver([this] { update(); });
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
    LayerRenderer::render(painter, *m_root, QTransform(1, 0, 0, -1, 0, height()), now);
    painter.end();
    // Frames follow the clock, so a slow frame only shows fewer positions, never a slower wheel.
    if (now < m_root->latestAnimationEnd() && !m_frameTimer.isActive())
        m_frameTimer.start();
}

#include "moc_LayerHostWidget.cpp"
