#pragma once

// A widget that shows a layer tree. Its root layer always covers the widget (y upwards inside
// the tree, flipped once here); the tree is laid out before each paint, painted at the clock's
// time, and repainted on every change.
//
// While an animation runs, frames are paced by a repeating precise timer at the display's
// refresh rate: it keeps its phase whatever a paint costs, so a 6 ms paint still yields a frame
// every refresh. The first tick that finds nothing moving stops it; a tree at rest asks for no
// frames at all. A host may ask for moving frames at one pixel per point on a dense screen (see
// MovingFrameDensity). Main thread.

#include "platform/layers/Layer.h"

#include <QTimer>
#include <QWidget>

// How densely frames are drawn while something moves.
enum class MovingFrameDensity {
    Screen,          // every frame at the screen's density
    OnePixelPerPoint // moving frames at one pixel per point, enlarged; the frame at rest at the
                     // screen's: a dense screen's moving frame then costs what a plain one's does
};

class LayerHostWidget : public QWidget {
    Q_OBJECT
public:
    explicit LayerHostWidget(QWidget* parent = nullptr);
    ~LayerHostWidget() override;

    const std::shared_ptr<Layer>& rootLayer() const { return m_root; }
    MovingFrameDensity movingFrameDensity() const { return m_movingFrameDensity; }
    void setMovingFrameDensity(MovingFrameDensity density) { m_movingFrameDensity = density; }
    void setRootLayer(std::shared_ptr<Layer> root);

    // Widget coordinates (y downwards) <-> the root layer's (y upwards).
    QPointF toLayerPoint(const QPointF& widgetPoint) const;
    QPointF toWidgetPoint(const QPointF& layerPoint) const;
    // The layer drawn at a widget point, tested on the presentation tree; nullptr for none.
    Layer* layerAt(const QPointF& widgetPoint) const;

    // Frame pacing: whether frames are being asked for, and their interval in milliseconds (the
    // screen's refresh interval, rounded down so that no refresh goes without a frame).
    bool isPacingFrames() const { return m_frameTimer.isActive(); }
    int frameInterval() const { return m_frameTimer.interval(); }

    // Device pixels per point of the latest paint: the screen's, or the picture's when the widget
    // was drawn into an image. Before the first paint, the screen's.
    qreal paintedPixelRatio() const { return m_paintedPixelRatio > 0 ? m_paintedPixelRatio : devicePixelRatioF(); }

signals:
    // A paced frame was asked for (an update is on its way).
    void frameRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRootLayer();
    bool somethingMoves(double now) const;
    void paintMovingFrame(QPainter& painter, const QTransform& toWidget, double now);
    void frameTick();

    std::shared_ptr<Layer> m_root;
    QTimer m_frameTimer;
    qreal m_paintedPixelRatio = 0.0;
    MovingFrameDensity m_movingFrameDensity = MovingFrameDensity::Screen;
    QImage m_movingFrame; // kept between frames: a new one each frame costs its page faults
};
