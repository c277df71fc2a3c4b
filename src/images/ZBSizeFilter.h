#pragma once

// Size and shape filters: a closed range (bounds inclusive) on an image's megapixels
// (width x height x 0.000001) or on its aspect ratio (width / height), written as a code string:
// "s" or "a", the minimum, "t", the maximum ("s0.3t3.0", "a1.4t1.6"). A search state's filters must
// all pass; the size facet counts results in each of the 13 built-in filters.
//
// Filters never change after construction and may be shared between threads. The per-image tests
// run over a plain block of records made once per search state or facet run, owned by its maker.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

class ZBSizeFilter {
public:
    // A code string beginning with "a" (lower case) is an aspect-ratio filter, any other a
    // megapixel filter. A bound that cannot be read stays 0.0, so "s3" passes nothing.
    ZBSizeFilter(const QString& codeString, const QString& name);

    // The 13 built-in filters in facet order; made once, the same list every time, any thread.
    static const QList<ZBSizeFilter>& defaultSizeFilters();
    // One filter per code string, in order, each with the empty name.
    static QList<ZBSizeFilter> sizeFiltersFromArray(const QStringList& codeStrings);
    // The user's text for a code string: the built-in name (found by exact spelling) or the range
    // described from the "ServerStrings" table; verbose gives both. Empty for an empty code string.
    static QString displayString(const QString& codeString, bool verbose);

    float min() const { return min_; }
    float max() const { return max_; }
    bool isAspectRatioFilter() const { return isAspectRatioFilter_; }
    const QString& filterName() const { return filterName_; }
    const QString& codeString() const { return codeString_; }

private:
    float min_ = 0.0f;
    float max_ = 0.0f;
    bool isAspectRatioFilter_ = false;
    QString filterName_;
    QString codeString_;
};

struct sizeFilterStruct {
    float min;
    float max;
    char isAspect;
    int32_t count;
};

// One record per filter in order, every count 0.
std::vector<sizeFilterStruct> MallocSizeFiltersCArray(const QList<ZBSizeFilter>& filters);

// Whether an image of this pixel size passes every record. An image of unknown size (a side zero,
// negative or not a number) passes only an empty list.
bool ZBSizeFilter_DocPasses(std::span<const sizeFilterStruct> records, QSizeF imageSize);
// Adds one to the count of every record holding an image of this size; counts nothing for an
// unknown size. Callers pass the size only when it is already known, never reading the file.
void ZBSizeFilter_AddDoc(std::span<sizeFilterStruct> records, QSizeF imageSize);
