/*
 * Gathers distinct tag names in order of arrival in an array allocated once, with a count marking
 * how much of it is in use.
 */
#include "tags/ZBTagNameAccumulator.h"

#include "foundation/ZBPool.h"

ZBTagNameAccumulator::ZBTagNameAccumulator(int32_t capacity)
    : tagNameArray(std::size_t(std::max(capacity, 0)))
    , maxCount(std::max(capacity, 0))
{
}

void ZBTagNameAccumulator::addItem(const ZBTagNameRef& tagName)
{
    if (!tagName || currentCount >= maxCount)
        return;
    const QString& lowerCase = tagName->displayNameLC();
    for (int32_t i = 0; i < currentCount; ++i) {
        // Identity is enough here because the lower-case names are pooled.
        if (ZBPool::isSameObject(tagNameArray[std::size_t(i)]->displayNameLC(), lowerCase))
            return;
    }
    tagNameArray[std::size_t(currentCount)] = tagName;
    ++currentCount;
}

ZBTagNameRef ZBTagNameAccumulator::objectAtIndex(int32_t index) const
{
    // Checked against the count, not the array's size, as later slots may hold names from before
    // emptyArray.
    if (index < 0 || index >= currentCount)
        return nullptr;
    return tagNameArray[std::size_t(index)];
}
