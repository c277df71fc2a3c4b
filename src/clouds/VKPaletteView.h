#pragma once

// The palette section's cloud: the colours of the current search's images as seven rows of
// swatches, one row per primary colour, each swatch as wide as its colour is relevant. A click
// adds the colour to the search or removes it; the row of neutral colours also holds the
// transparency item and, during a search for similar colours, the item that drops it. A swatch
// can be dragged out as a colour (application/x-color).
//
// Main thread only.

#include "clouds/VKCloudView.h"
#include "clouds/VKPaletteRows.h"

#include <QColor>
#include <QImage>

#include <optional>

class VKPaletteView : public VKCloudView {
public:
    static constexpr int kNumRowsOfColor = VKPaletteRows::kNumRowsOfColor;
    static constexpr float kLineHeight = 20.0f;
    // Only this many drawn items can be hit; later ones are drawn but not clickable.
    static constexpr int kMaxDrawnItems = 100;
    // A drag starts once the pointer moved this far across or down from the press.
    static constexpr int kDragDistance = 4;

    // The tooltip templates come from the default string table.
    explicit VKPaletteView(VKSectionViewController* sectionViewController, QWidget* parent = nullptr);
    ~VKPaletteView() override;

    const VKPaletteRows& rows() const { return rowsValue; }
    float maxRelevance() const { return rowsValue.maxRelevance(); }
    float minRelevance() const { return rowsValue.minRelevance(); }
    float mostRelevantRowTotalRelevance() const { return rowsValue.mostRelevantRowTotalRelevance(); }

    QString tooltipForItem(const QVariantMap& item) const override;
    QRectF pointToItemRect(QPointF point) const override;
    QVariantMap pointToItem(QPointF point) const override;
    void dataChanged() override;
    // The no-items text's height when there is nothing to show, else seven rows of kLineHeight.
    float requiredHeightToFitAllTags() override;
    // No results, or fewer than three items (the count of documents and one colour show nothing).
    bool hasNoItems() const;

    // The swatch of the item's colour, height device pixels high; null for items without one.
    static QImage imageForItem(const QVariantMap& item, float height);
    // White for transparency and the count of documents; else the colour of the item's number.
    static QColor colorForItem(const QVariantMap& item);
    // The colour a drag from item carries: none from empty space or from the similar-colours item,
    // which stand for no colour.
    static std::optional<QColor> colorForDrag(const QVariantMap& item);
    // Whether the pointer has gone far enough from the press for a drag.
    static bool isDragDistance(QPointF from, QPointF to);

    void clearDrawnItems();
    void addDrawnItem(const QVariantMap& item, const QRectF& rect);
    int numDrawnItems() const { return int(drawnItems.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Starts the drag of colour; the drag is the system's from here on.
    virtual void dragColor(const QColor& colour);

private:
    void drawRow(QPainter& painter, const QVariantList& row, const QRectF& rect);
    void drawSwatch(QPainter& painter, const QVariantMap& item, const QRectF& target) const;
    void drawItemAsText(QPainter& painter, const QVariantMap& item, const QRectF& cell);
    void drawItemAsGenius(QPainter& painter, const QRectF& cell);
    int drawnIndexAt(QPointF point) const;

    VKPaletteRows rowsValue;
    QList<QRectF> drawnRects;
    QVariantList drawnItems;
    QPointF dragStartPoint;
    bool dragPossible = false;
};
