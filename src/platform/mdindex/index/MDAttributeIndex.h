#pragma once

// The values of the attributes the browser's queries test most (type tree, type, kind, support
// type, user tags under both keys, keywords, rating), kept by value so that a comparison on them
// reads no item: for each block of the item table, every distinct element held there (one text
// of a list, or a number) with the places of the items holding it. A query asks each element once
// and reads places, whatever the number of items.
//
// The item table keeps one Block per chunk beside its slots, changes it on its update thread in
// the same step as the slot and copies it on write with the chunk, so a published block always
// agrees with the slots published with it and queries read it with no lock.

#include "platform/mdindex/query/MDValue.h"

#include <QHash>
#include <QString>

#include <vector>

class MDAttributeIndex {
public:
    struct Posting {
        MDAttributeId attribute = 0;
        quint32 key = 0;           // the element's number: the same in every block, never reused
        MDValue element;           // one text or number
        std::vector<quint16> places;   // ascending
    };
    using Block = std::vector<Posting>;   // ascending by key

    // By attribute id: true for the attributes kept here.
    static const std::vector<bool>& indexedAttributes();

    MDAttributeIndex();

    // The item at place in block has changed from before to after (null: no item).
    void update(Block& block, quint16 place, const MDItemValues* before, const MDItemValues* after);

private:
    using Keys = std::vector<quint32>;   // ascending, without repeats
    Keys keysOf(MDAttributeId attribute, const MDValue& value);
    void keysOf(MDAttributeId attribute, const MDItemValues* values, Keys& keys);
    quint32 keyFor(MDAttributeId attribute, const MDValue& element);

    QHash<QString, quint32> _keys;   // by attribute, type and text or number
    std::vector<MDValue> _elements;  // by key
    // The keys of shared texts and lists seen lately, by block: type trees and tag lists repeat
    // across thousands of items. Each entry keeps its value, so its block cannot be reused.
    struct Known {
        MDValue value;
        Keys keys;
    };
    QHash<QPair<const void*, MDAttributeId>, Known> _known;
    Keys _before, _after;   // update()'s room, kept between calls
};
