#pragma once

// The rules of the text cloud that need no widget: how its items break into justified lines, how
// an item's relevance becomes its size and hue, and which item is the best match for a filter
// text (the one Return applies). Pure functions; any thread.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace VKTextCloudLayout {

struct Line {
    int first = 0;       // index of the line's first item
    int count = 0;       // items on the line, at least 1 while items remain
    double spacing = 0;  // room between neighbours
};

// The line that begins with item first, of items of the given widths, filling lineWidth: the first
// item always joins, however wide; each further one while the line's widths, its own included,
// plus minimumGap per item already on the line still fit. The items are spread to both edges,
// except on the cloud's last line, which keeps twice minimumGap when it would be stretched wider.
Line lineStartingAt(const QList<double>& widths, int first, double lineWidth, double minimumGap);

// 0 for the least relevant item, 1 for the most, by square root; 0.3 for every item when the
// relevances lie within 0.01 of each other.
double relativeRelevance(double relevance, double minimum, double maximum);

// The font size in pixels of an item of relative relevance r, from 9 to 18.
double fontSize(double r);

// The hue of an item of relative relevance r: colour plus range in proportion, wrapped into 0..1
// so a hue pushed past red starts round the wheel again.
double hue(double colour, double range, double r);

// The item's "title" without blanks and tabs at its ends.
QString displayName(const QVariantMap& item);

// The index of the item Return applies for filter: the first item whose name begins with the
// filter text (case ignored), else the first candidate at all. Items already in the search and
// items that match no document are never candidates. -1 without a filter text or a candidate.
int bestMatchIndex(const QVariantList& items, const QString& filter);

} // namespace VKTextCloudLayout
