/*
 * Looks up, files and lists documents by linear probing in a power-of-two table. find() and
 * insert() both go through slotOf(), which returns the slot holding the item or the empty one
 * where it belongs. That search needs an empty slot to stop at, so insert() grows the table before
 * it files an entry. rehash() allocates the table and sets _slots, _room and _shift together,
 * which have to agree.
 */
#include "documents/ZBDocRegistryMap.h"

#include "documents/ZBDoc.h"
#include "platform/mdindex/queries/MDItemSet.h"

#include <bit>
#include <utility>

ZBDocRegistryMap::ZBDocRegistryMap(std::size_t capacityHint)
{
    // A hint of 100 gives 100 + 14 + 1 = 115, rounded up to 128 slots, which take 112 entries
    // before growing.
    rehash(std::bit_ceil(std::max<std::size_t>(16, capacityHint + capacityHint / 7 + 1)));
}

std::size_t ZBDocRegistryMap::slotOf(const MDItem* item) const
{
    std::size_t slot = MDItemSet::homeSlot(item, _shift);
    const std::size_t mask = _slots.size() - 1;
    while (_slots[slot].item && _slots[slot].item != item)
        slot = (slot + 1) & mask;
    return slot;
}

std::shared_ptr<ZBDoc> ZBDocRegistryMap::find(const MDItem* item) const
{
    if (!item)
        return nullptr;
    ZBDoc* doc = _slots[slotOf(item)].doc;
    return doc ? doc->ref() : nullptr;
}

void ZBDocRegistryMap::insert(const MDItem* item, ZBDoc* doc)
{
    if (!item)
        return;
    // With 16 slots the 14th entry fits (112 > 112 is false) and the 15th doubles the table. This
    // comes before slotOf(), because growing moves the slots.
    if ((_count + 1) * 8 > _slots.size() * 7)
        grow();
    Slot& slot = _slots[slotOf(item)];
    if (slot.item)
        return;
    slot.item = item;
    slot.doc = doc;
    ++_count;
}

void ZBDocRegistryMap::grow()
{
    rehash(_slots.size() * 2);
}

void ZBDocRegistryMap::reserve(std::size_t entries)
{
    std::size_t size = _slots.size();
    while (entries * 8 > size * 7)
        size *= 2;
    if (size != _slots.size())
        rehash(size);
}

void ZBDocRegistryMap::rehash(std::size_t size)
{
    // Zeroed room holds empty slots.
    ZBAttributeMapRoom room(size * sizeof(Slot), ZBAttributeMapRoom::Fill::Zeroed);
    const std::span<Slot> old = std::exchange(_slots, std::span<Slot>(static_cast<Slot*>(room.data()), size));
    // The old entries lie in this room, so it has to live until the loop below has copied them.
    const ZBAttributeMapRoom oldRoom = std::exchange(_room, std::move(room));
    // Set before the loop, since slotOf() needs the new shift: 16 slots give 60.
    _shift = 64 - std::countr_zero(size);
    for (const Slot& entry : old) {
        if (entry.item)
            _slots[slotOf(entry.item)] = entry;
    }
}

void ZBDocRegistryMap::retire(MDItemRef item)
{
    if (item)
        _retired.push_back(std::move(item));
}

QList<std::shared_ptr<ZBDoc>> ZBDocRegistryMap::documents() const
{
    QList<std::shared_ptr<ZBDoc>> docs;
    docs.reserve(qsizetype(_count));
    for (const Slot& entry : _slots) {
        if (entry.item)
            docs.append(entry.doc->ref());
    }
    return docs;
}
