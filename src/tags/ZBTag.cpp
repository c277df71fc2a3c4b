/*
 * Weighs a tag's count by its types and compares tags by weighted or plain count, both through one
 * descending comparison.
 */
#include "tags/ZBTag.h"

#include "foundation/TextUtils.h"

namespace {

int descendingOrder(int32_t mine, int32_t theirs)
{
    // Compares instead of subtracting, which could overflow. Mine 3 and theirs 8 give 1, so the
    // larger count sorts first.
    if (mine == theirs)
        return 0;
    return theirs > mine ? 1 : -1;
}

} // namespace

QString ZBTag::numberOfOccurrencesString() const
{
    return IntToString(_numberOfOccurrences);
}

int32_t ZBTag::zenWeightedImportance() const
{
    // Wraps like the 32-bit arithmetic it stands for instead of overflowing.
    const auto times = [this](uint32_t factor) { return int32_t(uint32_t(_numberOfOccurrences) * factor); };
    // Tested first, so a tag with both types gets the larger weight: 3 occurrences give 30, not
    // 15.
    if (hasType(ZBTagName::ZBTagType_UserEntered))
        return times(10);
    if (hasType(ZBTagName::ZBTagType_ReadOnly))
        return times(5);
    return _numberOfOccurrences;
}

int ZBTag::sortByZenImportance(const ZBTag& other) const
{
    return descendingOrder(zenWeightedImportance(), other.zenWeightedImportance());
}

int ZBTag::sortByOccurrences(const ZBTag& other) const
{
    return descendingOrder(_numberOfOccurrences, other._numberOfOccurrences);
}

QString ZBTag::displayName() const
{
    return _tagName ? _tagName->displayName() : QString();
}
