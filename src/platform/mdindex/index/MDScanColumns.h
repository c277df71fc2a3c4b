#pragma once

// Copies of the values the browser's scans read most (the name, the display name, the
// modification date and the colour palette), laid out by place for one block of the item table,
// so a scan reads one array instead of following every item to its values. A copy shares the
// text of the item's own value: it costs 16 bytes, and a display name that is the name's own
// text costs nothing more. Beside them, which attributes each item holds at all, so an evaluator
// knows when the columns give everything a query reads of an item.
//
// Kept like the attribute index: one per chunk, changed on the update thread in the same step as
// the slot, copied with the chunk, read by queries with no lock.

#include "platform/mdindex/query/MDValue.h"

#include <algorithm>
#include <array>
#include <vector>

class MDScanColumns {
public:
    static constexpr size_t kPlaces = 1024;
    static constexpr size_t kColumns = 4;

    // The attributes kept, ascending by id.
    static const std::array<MDAttributeId, kColumns>& attributes();
    // The column of an attribute, or -1.
    static int columnOf(MDAttributeId attribute);
    // The bit of held() for an attribute: its id below 63, else the last bit, shared by the rest.
    static quint64 heldBit(MDAttributeId attribute) { return quint64(1) << std::min<MDAttributeId>(attribute, 63); }

    // The item at place now holds these values (null: no item).
    void update(size_t place, const MDItemValues* values);

    // The value of column k at place; null when the item has none.
    const MDValue* value(size_t k, size_t place) const
    {
        if (!isSet(_present[k], place))
            return nullptr;
        if (k == displayColumn() && isSet(_displayIsName, place))
            return &_values[nameColumn()][place];
        return &_values[k][place];
    }
    // The heldBit()s of the attributes the item at place holds, those kept in columns or in the
    // attribute index left out.
    quint64 held(size_t place) const { return _held.empty() ? 0 : _held[place]; }

private:
    using Bits = std::array<quint64, kPlaces / 64>;
    static bool isSet(const Bits& bits, size_t place) { return (bits[place / 64] >> (place % 64) & 1) != 0; }
    static void assign(Bits& bits, size_t place, bool on);

    // The column of the display name borrows the name's value where the two share their text.
    static size_t nameColumn();
    static size_t displayColumn();

    std::array<std::vector<MDValue>, kColumns> _values;   // by column, then place; empty until a value comes
    std::array<Bits, kColumns> _present{};
    Bits _displayIsName{};
    std::vector<quint64> _held;   // by place; empty until an item comes
};
