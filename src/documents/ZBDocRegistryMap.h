#pragma once

// The registry's map from index item to document. It holds one entry per document (a few per
// document whose item was replaced) for the life of the process, hundreds of thousands of them:
// an open-addressed table of (item, document) pairs, kept at most 7/8 full, costs a little over
// one pair per entry where a node-based map costs a node, its allocation and a bucket each.
// Entries are never removed, and the documents are not owned: nothing ever frees a document
// (ZBDoc.h), so a slot is two addresses. An entry's item must outlive it (an item's address is its identity,
// and a freed one could be reused by another item): the document holds its current item, and
// the items a document held before are kept by retire().
//
// Not thread-safe: the registry guards it with its map lock.

#include "documents/ZBAttributeMapRoom.h"
#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/queries/MDItemSet.h"

#include <QList>

#include <memory>
#include <span>
#include <vector>

class ZBDoc;

class ZBDocRegistryMap {
public:
    explicit ZBDocRegistryMap(std::size_t capacityHint);

    // The document filed under item, or null.
    std::shared_ptr<ZBDoc> find(const MDItem* item) const;
    // Asks the processor for the item's home slot ahead of its find.
    void prefetch(const MDItem* item) const { __builtin_prefetch(&_slots[MDItemSet::homeSlot(item, _shift)]); }
    // Files doc under item, which doc holds, unless item is filed already (then nothing changes).
    // doc must outlive the map.
    void insert(const MDItem* item, ZBDoc* doc);
    // Room for entries in all, made at once: a pass that brings in a hundred thousand documents
    // would otherwise move every entry at each of several doublings.
    void reserve(std::size_t entries);
    // Keeps an item a document let go of, which may be filed here.
    void retire(MDItemRef item);
    std::size_t size() const { return _count; }
    // Every entry's document (one filed under two items twice).
    QList<std::shared_ptr<ZBDoc>> documents() const;

private:
    struct Slot {
        const MDItem* item = nullptr;
        ZBDoc* doc = nullptr;
    };
    std::size_t slotOf(const MDItem* item) const;
    void grow();
    void rehash(std::size_t size);

    // Room of the kind the attribute caches' maps use: a table for 100,000 documents is 2 MB, which
    // the first pass of the master query otherwise faulted in 4 KB at a time (5-8 ms of it).
    ZBAttributeMapRoom _room;
    std::span<Slot> _slots;   // in _room; a power of two in size
    std::vector<MDItemRef> _retired;
    std::size_t _count = 0;
    int _shift = 0;   // 64 - log2(size of _slots)
};
