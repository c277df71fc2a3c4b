#pragma once

// The layout manager of the wheel's body layer: reads the geometry from the wheel controller
// (the body layer's value for "ZBCAController"), stands every column on the cylinder, and
// rebuilds the slots of every column when the number of rows that fit has changed, posting
// "ZBNotificationNumRowsInWheelChanged" with the body layer as object (wheelLayerObject). It
// also builds the layer tree of one slot and picks text colours from the results background.
// One shared, stateless instance; main thread.

#include "platform/layers/Layer.h"

#include <QColor>
#include <QVariant>

class ZBCAController;
class ZBShadowImage;

inline const QString ZBNotificationNumRowsInWheelChanged = QStringLiteral("ZBNotificationNumRowsInWheelChanged");

// The notification object that stands for a layer (compared by address).
QVariant wheelLayerObject(const Layer* layer);

// The record of one layout pass.
struct LayoutValues {
    QRectF bounds;
    QSizeF imageSize;
    int numRows = 0;
    QSizeF spacing;
    ZBCAController* controller = nullptr;
};

class ZBCAImageLayout : public LayoutManager {
public:
    static std::shared_ptr<ZBCAImageLayout> layoutManager();

    void layoutSublayersOfLayer(Layer& body) override;

    void setupLayerGeometry(Layer& body, LayoutValues& values) const;
    void setupDocLayers(const LayoutValues& values, Layer& body) const;
    void setupColumnBoundsAndRotations(const LayoutValues& values) const;
    QRectF columnFrame(const LayoutValues& values) const;
    std::vector<std::shared_ptr<Layer>> docSublayers(int count) const;
    // One slot: "docBackground" holding "doc", which holds the image, the edge shadows, the tag
    // indicator, the five rating layers and the text layers.
    std::shared_ptr<Layer> docLayer() const;
    void addRatingsLayers(Layer& layer, int width) const;
    // The image of rating stars, made once at the width of the first call; null outside 1..5.
    QImage getRatingImage(int rating, int width) const;
    void addEdgeShadows(Layer& layer) const;
    int itemNumberToRow(int itemNumber, const LayoutValues& values) const;
    int itemNumberToColumn(int itemNumber, const LayoutValues& values) const;

    // The slot's shadows and rating stars made to suit the results background.
    void matchBackground(Layer& doc) const;

    // The results background ("VKResultsBackgroundColour"), white when unset; brighter than 0.5
    // is light. Text colours for it: translucent black on light, white on dark, made just
    // opaque enough for a contrast of 7:1, so that small antialiased text keeps 4.5:1 (title:
    // its text on its plate).
    static QColor resultsBackgroundColour();
    static QColor selectedTitleBackgroundColourByAnalyzingBackgroundColour();
    static QColor selectedTitleForegroundColourByAnalyzingBackgroundColour();
    static QColor textLayerColourByAnalyzingBackgroundColour();
    // The relative luminance of an opaque colour (sRGB, 0 to 1), and the contrast of two:
    // (lighter + 0.05) / (darker + 0.05).
    static double relativeLuminance(const QColor& colour);
    static double contrastRatio(double luminance, double otherLuminance);
    // The slots' edge shadow for the results background.
    static const ZBShadowImage& shadowImage();
};
