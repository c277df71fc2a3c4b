#pragma once

// A widget that shows a layer tree. Its root layer always covers the widget (y upwards inside
// the tree, flipped once here); the tree is laid out before each paint, painted at the clock's
// time, and repainted on every change and, while an animation runs, at the display's pace.
// Main thread.

#include "platform/layers/Layer.h"

#include <QTimer>
#include <QWidget>

class LayerHostWidget : public QWidget {
    Q_OBJECT
public:
    explicit LayerHostWidget(QWidget* parent = nullptr);
    ~LayerHostWidget() override;

    const std::shared_ptr<Layer>& rootLayer() const { return m_root; }
    void setRootLayer(std::shared_ptr<Layer> root);

    // Widget coordinates (y downwards) <-> the root layer's (y upwards).
    QPointF toLayerPoint(const QPointF& widgetPoint) const;
    QPointF toWidgetPoint(const QPointF& layerPoint) const;
    // The layer drawn at a widget point, tested on the presentation tree; nullptr for none.
    Layer* layerAt(const QPointF& widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRootLayer();

    std::shared_ptr<Layer> m_root;
    QTimer m_frameTimer;
};
