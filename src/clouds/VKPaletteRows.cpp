/*
 * Sorts a reply's palette items into colour rows and works out how wide each is drawn. setItems
 * has to run first: it files the items, finds the relevance range, sorts the rows and only then
 * sums them, because relativeRelevance depends on the final range. rectWidthForItem divides by the
 * largest of those sums, so the strongest row spreads over the usable width.
 */
#include "clouds/VKPaletteRows.h"

#include "clouds/VKCloudItems.h"
#include "images/ZBPaletteColour.h"

#include <climits>
#include <cmath>

namespace {

// The colour number of a title, or -1 when it is none.
int colourNumber(const QString& title)
{
    bool ok = false;
    const int number = title.toInt(&ok);
    return ok ? number : -1;
}

} // namespace

bool VKPaletteRows::useItemForDisplay(const QVariantMap& item)
{
    return VKCloudItems::title(item) != kTotalDocs;
}

int VKPaletteRows::rowForItem(const QVariantMap& item)
{
    const QString title = VKCloudItems::title(item);
    if (title == kTotalDocs)
        return INT_MAX;
    if (title == kAlpha || title == kRemoveGeniusSearch)
        return 0;
    // A title that is not a number arrives as -1; a result outside the rows falls back to row 0.
    const int primary = ZBPaletteColour::indexToPrimaryColour(colourNumber(title));
    return primary >= 0 && primary < kNumRowsOfColor ? primary : 0;
}

// The special titles get negative values to sort ahead of the colours, which compare as numbers:
// "9" comes before "10".
double VKPaletteRows::sortValue(const QVariantMap& item)
{
    const QString title = VKCloudItems::title(item);
    if (title == kRemoveGeniusSearch)
        return -3;
    if (title == kTotalDocs)
        return -2;
    if (title == kAlpha)
        return -1;
    return VKCloudItems::leadingNumber(title);
}

QVariantList VKPaletteRows::rowForColorIndexSingleItem(int row)
{
    return {QVariantMap{{VKCloudItems::kTitle, QString::number(row)}, {VKCloudItems::kCount, QStringLiteral("-1")}}};
}

void VKPaletteRows::setItems(const QVariantList& items)
{
    for (QVariantList& row : rows)
        row.clear();
    minRelevanceValue = 0.01f;
    maxRelevanceValue = 0.011f;
    for (const QVariant& value : items) {
        const QVariantMap item = value.toMap();
        if (!useItemForDisplay(item))
            continue;
        const float relevance = float(VKCloudItems::relevance(item));
        maxRelevanceValue = std::max(maxRelevanceValue, relevance);
        minRelevanceValue = std::min(minRelevanceValue, relevance);
        const int row = rowForItem(item);
        if (row < kNumRowsOfColor)
            rows[row].append(item);
    }
    for (QVariantList& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const QVariant& a, const QVariant& b) {
            return sortValue(a.toMap()) < sortValue(b.toMap());
        });
    }
    mostRelevantRowTotalRelevanceValue = 0;
    for (const QVariantList& row : rows) {
        double total = 0;
        for (const QVariant& item : row)
            total += relativeRelevance(item.toMap());
        mostRelevantRowTotalRelevanceValue = std::max(mostRelevantRowTotalRelevanceValue, float(total));
    }
}

double VKPaletteRows::relativeRelevance(const QVariantMap& item) const
{
    if (maxRelevanceValue - minRelevanceValue < 0.01f)
        return 0.3;
    const double relevance = VKCloudItems::relevance(item);
    if (relevance < 0)
        return 0;
    // The power lifts weak colours: with counts 10 and 40 the range is 0.01 to 40, so 40 gives 1
    // and 10 gives about 0.25 to the power 0.35, or 0.62. The minimum is kept as a float, so a
    // double relevance can fall just below it; the max keeps a negative base out of pow.
    return std::pow(std::max(0.0, (relevance - minRelevanceValue) / (maxRelevanceValue - minRelevanceValue)), 0.35);
}

double VKPaletteRows::rectWidthForItem(const QVariantMap& item, double totalWidth) const
{
    const QString title = VKCloudItems::title(item);
    if (title == kRemoveGeniusSearch)
        return 30;
    if (mostRelevantRowTotalRelevanceValue == 0)
        return 1;
    const double usable = std::max(50.0, totalWidth - 50);
    if (VKCloudItems::relevance(item) < 0)
        return 40;
    double width = relativeRelevance(item) / mostRelevantRowTotalRelevanceValue * usable;
    // Narrow swatches are raised to between 5 and 15: 0 becomes 5, 2 becomes 13, and from 2.5
    // upwards the result is 15.
    if (width < 15)
        width = std::min(15.0, 4 * width + 5);
    if (title == kAlpha)
        width = std::max(width, 50.0);
    return width;
}
