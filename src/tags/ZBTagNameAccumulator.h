#pragma once

// Collects one document's tag names before they are counted, at most maxCount of them and each
// lower-case display name once, so a tag a document carries twice (as a user tag and as a keyword)
// counts once. Made once per facet build and emptied for every document; owned by the one engine
// thread that builds the facet; no lock.

#include "tags/ZBTagName.h"

#include <vector>

class ZBTagNameAccumulator {
public:
    explicit ZBTagNameAccumulator(int32_t maxCount);   // initWithMaxCount; a negative capacity holds nothing

    // Adds tagName unless the accumulator is full, tagName is null, or an element has the same
    // pooled lower-case display name. A tag name that does not fit is dropped silently.
    void addItem(const ZBTagNameRef& tagName);
    void emptyArray() { currentCount = 0; }

    int32_t count() const { return currentCount; }
    // The element at index; null below 0 or at count and above.
    ZBTagNameRef objectAtIndex(int32_t index) const;

private:
    // Slots past currentCount keep stale references; tag names are never freed, so that costs nothing.
    std::vector<ZBTagNameRef> tagNameArray;
    int32_t currentCount = 0;
    const int32_t maxCount;
};
