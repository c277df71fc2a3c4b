#pragma once

// A soft drop shadow rendered once around a square hole of kShadowCentralImageSize pixels and
// cut into four edge strips and four corners, which addToLayer hangs around any layer: the
// strips stretch along its sides, the corners keep their size. One render serves every layer
// that carries the shadow. Immutable after construction; main thread.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>

class Layer;

constexpr int kShadowCentralImageSize = 256;

class ZBShadowImage {
public:
    // offset: positive height points up; radius: the blur radius.
    ZBShadowImage(QSizeF shadowOffset, float radius, const QColor& color);

    const QImage& entireImage() const { return m_entireImage; }
    const QImage& topStrip() const { return topStrip_; }
    const QImage& leftStrip() const { return leftStrip_; }
    const QImage& bottomStrip() const { return bottomStrip_; }
    const QImage& rightStrip() const { return rightStrip_; }
    const QImage& topLeftCorner() const { return topLeftCorner_; }
    const QImage& topRightCorner() const { return topRightCorner_; }
    const QImage& bottomLeftCorner() const { return bottomLeftCorner_; }
    const QImage& bottomRightCorner() const { return bottomRightCorner_; }

    int minimumSideLength() const { return minimumSideLength_; }
    int stripThickness() const { return stripThickness_; }
    int cornerAmount() const { return cornerAmount_; }
    int stripLongSize() const { return stripLongSize_; }

    // Hangs the eight pieces around the layer (giving it a constraint layout manager).
    void addToLayer(Layer& layer) const;
    // Gives the pieces that addToLayer hung (of this or another shadow) this shadow's images.
    void setPiecesOfLayer(Layer& layer) const;

    // A shadow around a transparent rectangle of that size, in a margin of
    // trunc(|offset width| + |offset height| + |blur| + 2) pixels on every side.
    static QImage createShadowImageOfSize(QSizeF size, QSizeF offset, float blurRadius, const QColor& color);

private:
    void createEntireImage();
    // The pieces in the order addToLayer hangs them.
    std::array<const QImage*, 8> piecesInOrder() const;

    QImage m_entireImage;
    QImage topStrip_, leftStrip_, bottomStrip_, rightStrip_;
    QImage topLeftCorner_, topRightCorner_, bottomLeftCorner_, bottomRightCorner_;
    QSizeF shadowOffset;
    float shadowRadius;
    QColor shadowColor;
    int stripLongSize_ = 0;
    int stripThickness_ = 0;
    int minimumSideLength_ = 0;
    int cornerAmount_ = 0;
    int leftEdgeOfWhite = 0, rightEdgeOfWhite = 0;
    int topOfWhite = 0, bottomOfWhite = 0;
};
