/*
 * Copies an item's values into column arrays and bit sets whenever its slot changes. update()
 * settles every column at the place, whether or not the item has the value, so nothing of a former
 * item shows. Columns are numbered by the sorted ids of attributes(), and arrays are allocated
 * only once something needs storing.
 */
#include "platform/mdindex/index/MDScanColumns.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDAttributeIndex.h"

const std::array<MDAttributeId, MDScanColumns::kColumns>& MDScanColumns::attributes()
{
    static const std::array<MDAttributeId, kColumns> kept = [] {
        const MDAttributeIds& ids = MDAttributeIds::get();
        std::array<MDAttributeId, kColumns> made{ids.fsName, ids.displayName, ids.contentModificationDate,
                                                 MDAttributeRegistry::shared().idFor(u"kNembicPalette")};
        std::sort(made.begin(), made.end());
        return made;
    }();
    return kept;
}

int MDScanColumns::columnOf(MDAttributeId attribute)
{
    const std::array<MDAttributeId, kColumns>& kept = attributes();
    const auto found = std::find(kept.begin(), kept.end(), attribute);
    return found == kept.end() ? -1 : int(found - kept.begin());
}

size_t MDScanColumns::nameColumn()
{
    static const auto column = size_t(columnOf(MDAttributeIds::get().fsName));
    return column;
}

size_t MDScanColumns::displayColumn()
{
    static const auto column = size_t(columnOf(MDAttributeIds::get().displayName));
    return column;
}

void MDScanColumns::assign(Bits& bits, size_t place, bool on)
{
    // Place 70 is bit 6 of word 1.
    const quint64 bit = quint64(1) << (place % 64);
    bits[place / 64] = on ? bits[place / 64] | bit : bits[place / 64] & ~bit;
}

void MDScanColumns::update(size_t place, const MDItemValues* values)
{
    static const MDValue nothing = MDValue::integer(0);
    // Only what neither the columns nor the attribute index answer: the fewer attributes share
    // the last bit, the fewer items a query must read whole.
    const std::vector<bool>& indexed = MDAttributeIndex::indexedAttributes();
    quint64 held = 0;
    if (values) {
        for (const MDAttributeId attribute : values->attributes()) {
            // An id past the end of indexed counts as not indexed.
            if ((attribute >= indexed.size() || !indexed[attribute]) && columnOf(attribute) < 0)
                held |= heldBit(attribute);
        }
    }
    if (held != 0 && _held.empty())
        _held.resize(kPlaces, 0);
    // Once the array exists a zero is written too, to clear the bits of the place's former item.
    if (!_held.empty())
        _held[place] = held;

    const std::array<MDAttributeId, kColumns>& kept = attributes();
    const MDValue* name = values ? values->value(kept[nameColumn()]) : nullptr;
    for (size_t k = 0; k < kColumns; ++k) {
        const MDValue* value = values ? values->value(kept[k]) : nullptr;
        // Two values without a shared block would both give null and look equal, hence the test
        // before the comparison.
        const bool isName = k == displayColumn() && value && name && value->sharedBlock()
                            && value->sharedBlock() == name->sharedBlock();
        // Set for a borrowed display name too, since value() tests this bit before it turns to the
        // name's column.
        assign(_present[k], place, value != nullptr);
        if (k == displayColumn())
            assign(_displayIsName, place, isName);
        // A borrowed or missing value lets go of the copy the place held, so no text outlives
        // its item here.
        const MDValue& stored = value && !isName ? *value : nothing;
        // Addresses are compared, so a real integer 0 is still stored as a value; a column of only
        // borrowed or missing values never allocates.
        if (&stored != &nothing && _values[k].empty())
            _values[k].resize(kPlaces, nothing);
        if (!_values[k].empty())
            _values[k][place] = stored;
    }
}
