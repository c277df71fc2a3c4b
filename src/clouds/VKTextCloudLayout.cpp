/*
 * Holds the arithmetic of the word cloud and keeps no state, so a result depends on the arguments
 * alone. A relevance is first scaled to 0..1 by relativeRelevance, and that number then feeds both
 * fontSize and hue. Lines are found one at a time, each starting where the previous one ended.
 */
#include "clouds/VKTextCloudLayout.h"

#include "clouds/VKCloudItems.h"
#include "foundation/TextUtils.h"

#include <cmath>

namespace VKTextCloudLayout {

Line lineStartingAt(const QList<double>& widths, int first, double lineWidth, double minimumGap)
{
    const int total = int(widths.size());
    Line line{first, 0, 0};
    if (first < 0 || first >= total)
        return line;
    double sum = widths[first];
    line.count = 1;
    while (first + line.count < total) {
        const double next = widths[first + line.count];
        // The gaps counted include the one before the new item. With widths 40, 30 and 50, a gap
        // of 6.75 and a line of 100, 76.75 fits but 133.5 does not, so two items get a spacing of
        // 30.
        if (sum + next + minimumGap * line.count > lineWidth)
            break;
        sum += next;
        ++line.count;
    }
    if (line.count > 1)
        line.spacing = (lineWidth - sum) / (line.count - 1);
    const bool holdsLastItem = first + line.count == total;
    if (holdsLastItem && line.spacing > 2 * minimumGap)
        line.spacing = 2 * minimumGap;
    return line;
}

double relativeRelevance(double relevance, double minimum, double maximum)
{
    // Also catches a maximum below the minimum, and keeps the division away from zero.
    if (maximum - minimum < 0.01)
        return 0.3;
    return std::sqrt(std::max(0.0, (relevance - minimum) / (maximum - minimum)));
}

double fontSize(double r)
{
    return (1 - r) * 9 + 0.01 + r * 18;
}

double hue(double colour, double range, double r)
{
    const double value = colour + range * r;
    // Subtracting the floor wraps both ways: 1.1 becomes 0.1 and -0.1 becomes 0.9.
    const double wrapped = value - std::floor(value);
    return std::isfinite(wrapped) ? wrapped : 0.0;
}

QString displayName(const QVariantMap& item)
{
    return TrimWhiteSpace(VKCloudItems::title(item));
}

int bestMatchIndex(const QVariantList& items, const QString& filter)
{
    if (filter.isEmpty())
        return -1;
    const QString lowerFilter = filter.toLower();
    int best = -1;
    QString bestName;
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap item = items[i].toMap();
        // Return must never apply what is already applied, nor what would find nothing.
        if (VKCloudItems::clickRemoves(item) || VKCloudItems::relevance(item) <= 0)
            continue;
        const QString name = displayName(item);
        if (best < 0) {
            best = i;
            bestName = name;
            continue;
        }
        const QString lowerName = name.toLower();
        const QString lowerBest = bestName.toLower();
        if (lowerName == lowerBest)
            continue;
        // A held prefix match is never displaced, so the earliest one wins.
        if (lowerName.startsWith(lowerFilter) && !lowerBest.startsWith(lowerFilter)) {
            best = i;
            bestName = name;
        }
    }
    return best;
}

} // namespace VKTextCloudLayout
