#pragma once

// The statistics of one tag within one result set: which tag name, which tag types were folded
// into it, in how many documents it occurs. Owned by the engine thread that builds a facet; no
// lock. After the facet is built the records are only read.

#include "tags/ZBTagName.h"

#include <QString>

#include <cstdint>

class ZBTag {
public:
    explicit ZBTag(ZBTagNameRef tagName) : _tagName(std::move(tagName)) {}   // initWithTagName

    const ZBTagNameRef& tagName() const { return _tagName; }

    void incrementOccurrences() { ++_numberOfOccurrences; }
    void addOccurrences(int32_t count) { _numberOfOccurrences += count; }
    int32_t numberOfOccurrences() const { return _numberOfOccurrences; }
    QString numberOfOccurrencesString() const;

    void setTypeMask(uint32_t mask) { typeMask = mask; }
    void addType(uint32_t type) { typeMask |= type; }
    bool hasType(uint32_t type) const { return (typeMask & type) != 0; }
    uint32_t types() const { return typeMask; }

    // The count weighted by kind: user tags (keywords included) ×10, read-only tags ×5, others ×1.
    int32_t zenWeightedImportance() const;

    // Comparisons for sorting the most important (most frequent) first: 1 when other's value is
    // greater, -1 when smaller, 0 when equal. Equal values have no further order.
    int sortByZenImportance(const ZBTag& other) const;
    int sortByOccurrences(const ZBTag& other) const;

    // The tag name's display name; empty for a record without a tag name.
    QString displayName() const;
    QString tagString() const { return displayName(); }
    QString description() const { return displayName(); }

private:
    ZBTagNameRef _tagName;
    uint32_t typeMask = 0;
    int32_t _numberOfOccurrences = 0;
};
