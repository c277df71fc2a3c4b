#pragma once

// The values of the attributes the browser's queries test most (type tree, type, kind, support
// type, user tags under both keys, keywords, rating), kept by value so that a comparison on them
// reads no item: for each block of the item table, every distinct element held there (one text
// of a list, or a number) with the places of the items holding it. A query asks each element once
// and reads places, whatever the number of items.
//
// The item table keeps one Block per chunk beside its slots, changes it on its update thread in
// the same step as the slot and copies it on write with the chunk, so a published block always
// agrees with the slots published with it and queries read it with no lock. A load of many items
// makes whole blocks instead, several at once on threads of their own (Builder).

#include "platform/mdindex/query/MDValue.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <span>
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

    class Builder;

private:
    using Keys = std::vector<quint32>;   // ascending, without repeats
    // The keys of shared texts and lists seen lately, by block: type trees and tag lists repeat
    // across thousands of items. Each entry keeps its value, so its block cannot be reused.
    struct Known {
        MDValue value;
        Keys keys;
    };
    using KnownKeys = QHash<QPair<const void*, MDAttributeId>, Known>;

    Keys keysOf(MDAttributeId attribute, const MDValue& value);
    // The keys of an item's value of attribute (none without one), from known where its block is
    // there, else made and kept there.
    void keysOf(MDAttributeId attribute, const MDValue* value, Keys& keys, KnownKeys& known);
    quint32 keyFor(MDAttributeId attribute, const MDValue& element);
    MDValue elementOf(quint32 key);

    std::mutex _keysLock;            // guards _keys and _elements: builders number elements at once
    QHash<QString, quint32> _keys;   // by attribute, type and text or number
    std::vector<MDValue> _elements;  // by key
    KnownKeys _known;                // update()'s
    Keys _before, _after;            // update()'s room, kept between calls
};

// Makes whole blocks from their places' values, as update() would have made them place by place.
// One builder per thread: any number may build blocks of one index at once, between its update()s.
class MDAttributeIndex::Builder {
public:
    explicit Builder(MDAttributeIndex& index) : _index(index) {}

    // valuesByPlace[p]: the values of the item at place p (null: no item).
    Block build(std::span<const MDItemValues* const> valuesByPlace);

private:
    // The key of a number (a rating), which has no shared block to be known by: asked of the
    // index item by item, every builder waited for its lock.
    quint32 numberKey(MDAttributeId attribute, const MDValue& number);

    MDAttributeIndex& _index;
    KnownKeys _known;   // this builder's own: most of a load's values are met by every builder
    QHash<std::pair<quint64, quint64>, quint32> _numberKeys;   // by the number's bits, attribute and type
    static constexpr quint32 kNoPosting = ~quint32(0);
    Keys _keys;
    std::vector<quint32> _postingOf;   // by key: its posting's index in the block being built
};
