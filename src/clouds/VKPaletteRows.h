#pragma once

// The palette cloud's items sorted into its seven rows, one per primary colour, and the width of
// each swatch: as wide as the colour is relevant, so that the most relevant row fills the cloud.
// The items come from the server's palette list: "title" is a colour number in decimal, or one of
// "totalDocs" (never shown), "alpha" (images with transparency) and "removeGeniusSearch" (the
// item that drops a search for similar colours). A plain value; any thread.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>

class VKPaletteRows {
public:
    static constexpr int kNumRowsOfColor = 7;
    static inline const QString kTotalDocs = QStringLiteral("totalDocs");
    static inline const QString kAlpha = QStringLiteral("alpha");
    static inline const QString kRemoveGeniusSearch = QStringLiteral("removeGeniusSearch");

    // Takes a reply's items: each shown item to the row of its primary colour, each row in order
    // (the similar-colours item, then transparency, then colours by number), and the relevance
    // range, which starts at 0.01 to 0.011 so a few close counts do not look far apart.
    void setItems(const QVariantList& items);

    const std::array<QVariantList, kNumRowsOfColor>& mainRows() const { return rows; }
    float maxRelevance() const { return maxRelevanceValue; }
    float minRelevance() const { return minRelevanceValue; }
    // The largest sum of relative relevances over the rows; 0 when every row is empty.
    float mostRelevantRowTotalRelevance() const { return mostRelevantRowTotalRelevanceValue; }

    // 0 for a negative relevance (an empty row's stand-in); else by power 0.35 from 0 to 1; 0.3 for
    // every item when the relevances lie within 0.01 of each other.
    double relativeRelevance(const QVariantMap& item) const;
    // The swatch width in a cloud totalWidth wide.
    double rectWidthForItem(const QVariantMap& item, double totalWidth) const;

    static bool useItemForDisplay(const QVariantMap& item);
    // The row of the item's primary colour; row 0 (black, white, greys) for transparency, the
    // similar-colours item and numbers without a primary colour; no row (the largest int) for
    // "totalDocs".
    static int rowForItem(const QVariantMap& item);
    // The stand-in for an empty row: one item titled with the row number, count "-1", no "url".
    static QVariantList rowForColorIndexSingleItem(int row);
    static double sortValue(const QVariantMap& item);

private:
    std::array<QVariantList, kNumRowsOfColor> rows;
    float maxRelevanceValue = 0.011f;
    float minRelevanceValue = 0.01f;
    float mostRelevantRowTotalRelevanceValue = 0;
};
