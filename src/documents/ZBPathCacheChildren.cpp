/*
 * Keeps the children behind one atomic table pointer: null at first, then tables whose capacity
 * doubles from 1. Up to kListMax slots the entries lie packed from index 0; beyond that, linear
 * probing places them, so lookups and changes branch on hashed(). Growing moves the references
 * into a new table and frees the old one, which leaves a table pointer loaded before insert or
 * reserve dangling. Closing swaps in the shared sClosed.
 */
#include "documents/ZBPathCacheChildren.h"

#include "documents/ZBPathCache.h"

#include <QHash>

#include <new>

namespace {

// The mask stands in for a modulo and needs a power-of-two capacity; doubling from 1, or from 16
// in reserve, keeps it one.
std::size_t homeSlot(QStringView name, std::uint32_t capacity)
{
    return qHash(name) & (capacity - 1);
}

} // namespace

// With count and capacity 0 it counts as a list, so find and remove scan nothing and never enter
// probe, which needs an empty slot to stop at.
ZBPathCacheChildren::Table ZBPathCacheChildren::sClosed;

ZBPathCacheChildren::Table* ZBPathCacheChildren::makeTable(std::uint32_t capacity)
{
    // Table already holds one Ref, so capacity - 1 more are added. The capacity must be at least
    // 1, or the unsigned subtraction wraps.
    void* memory = ::operator new(sizeof(Table) + sizeof(Ref) * (capacity - 1));
    auto* table = new (memory) Table;
    table->capacity = capacity;
    for (std::uint32_t i = 1; i < capacity; ++i)
        new (&table->entries[i]) Ref;
    return table;
}

void ZBPathCacheChildren::freeTable(Table* table)
{
    if (!table || table == &sClosed)
        return;
    for (std::uint32_t i = 1; i < table->capacity; ++i)
        table->entries[i].~Ref();
    table->~Table();
    ::operator delete(table);
}

// Ends only at a match or an empty slot, so the table must never be full. With capacity 16 the
// search wraps from slot 15 to slot 0.
ZBPathCacheChildren::Ref* ZBPathCacheChildren::probe(Table& table, QStringView name)
{
    const std::size_t mask = table.capacity - 1;
    for (std::size_t i = homeSlot(name, table.capacity);; i = (i + 1) & mask) {
        Ref& slot = table.entries[i];
        if (!slot || slot->fileName() == name)
            return &slot;
    }
}

std::uint32_t ZBPathCacheChildren::size() const
{
    const Table* current = load();
    return current ? current->count : 0;
}

ZBPathCacheChildren::Ref ZBPathCacheChildren::find(QStringView name) const
{
    Table* current = load();
    if (!current)
        return nullptr;
    if (hashed(*current))
        return *probe(*current, name);
    for (std::uint32_t i = 0; i < current->count; ++i) {
        if (current->entries[i]->fileName() == name)
            return current->entries[i];
    }
    return nullptr;
}

void ZBPathCacheChildren::growTo(std::uint32_t capacity)
{
    Table* old = load();
    const std::uint32_t count = old ? old->count : 0;
    Table* table = makeTable(capacity);
    for (std::uint32_t i = 0; old && i < old->capacity; ++i) {
        Ref& from = old->entries[i];
        if (!from)
            continue;
        if (hashed(*table))
            *probe(*table, from->fileName()) = std::move(from);
        else
            table->entries[table->count] = std::move(from);
        ++table->count;
    }
    Q_ASSERT(table->count == count);
    freeTable(old);
    // Relaxed is enough: isClosed(), the one lock-free reader, compares the pointer and never
    // follows it.
    _table.store(table, std::memory_order_relaxed);
}

void ZBPathCacheChildren::insert(Ref child)
{
    Q_ASSERT(!isClosed());
    // A hashed table is kept at most 4/5 full, so a probe meets an empty slot soon.
    const Table* current = load();
    // The ninth child finds the list full at 8 and moves it to 16 hashed slots. Those take 12
    // children; the thirteenth (13 * 5 = 65 > 64) doubles them to 32.
    if (!current || (hashed(*current) ? (current->count + 1) * 5 > current->capacity * 4
                                      : current->count == current->capacity))
        grow();
    Table& grown = *load();
    if (hashed(grown))
        *probe(grown, child->fileName()) = std::move(child);
    else
        grown.entries[grown.count] = std::move(child);
    ++grown.count;
}

ZBPathCacheChildren::Ref ZBPathCacheChildren::findOrInsert(Ref child)
{
    Q_ASSERT(!isClosed());
    Table* current = load();
    if (!current || !hashed(*current)) {
        if (Ref found = find(child->fileName()))
            return found;
        insert(child);
        return child;
    }
    // A table with room for one more as insert keeps it is probed once, the slot it stops at
    // taking the child when it holds none.
    if ((current->count + 1) * 5 <= current->capacity * 4) {
        Ref* slot = probe(*current, child->fileName());
        if (*slot)
            return *slot;
        *slot = child;
        ++current->count;
        return child;
    }
    // Looked up before insert, so that a name already present does not grow the table.
    if (Ref found = *probe(*current, child->fileName()))
        return found;
    insert(child);
    return child;
}

void ZBPathCacheChildren::reserve(std::uint32_t more)
{
    Q_ASSERT(!isClosed());
    // A short list grows as insert goes; a table is sized once, at most 4/5 full as insert keeps it,
    // rather than rehashed at every doubling on the way.
    const std::uint64_t wanted = std::uint64_t(size()) + more;
    if (wanted <= kListMax)
        return;
    // For 100 children the capacity goes 16, 32, 64, 128 and stops there, as 500 <= 512.
    std::uint64_t hashedCapacity = kListMax * 2;
    while (wanted * 5 > hashedCapacity * 4)
        hashedCapacity *= 2;
    if (hashedCapacity > capacity())
        growTo(std::uint32_t(hashedCapacity));
}

bool ZBPathCacheChildren::remove(const ZBPathCache* child)
{
    Table* current = load();
    if (!current || !child)
        return false;
    Table& table = *current;
    if (!hashed(table)) {
        for (std::uint32_t i = 0; i < table.count; ++i) {
            if (table.entries[i].get() != child)
                continue;
            table.entries[i] = std::move(table.entries[table.count - 1]);
            table.entries[table.count - 1].reset();
            --table.count;
            return true;
        }
        return false;
    }
    // The slot may be empty or hold another node of the same name; either way the set stays as it
    // is.
    Ref* found = probe(table, child->fileName());
    if (found->get() != child)
        return false;
    // Shifts the following run back so no probe stops early at the freed slot.
    const std::size_t mask = table.capacity - 1;
    std::size_t hole = std::size_t(found - table.entries);
    for (std::size_t next = (hole + 1) & mask; table.entries[next]; next = (next + 1) & mask) {
        const std::size_t home = homeSlot(table.entries[next]->fileName(), table.capacity);
        // The entry may move into the hole unless its home lies cyclically in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        // With 16 slots, hole 14 and next 1, an entry with home 15 stays, since its probe starts
        // past the hole; one with home 14 moves, or its probe would stop at the hole.
        if (homeBetween)
            continue;
        table.entries[hole] = std::move(table.entries[next]);
        hole = next;
    }
    table.entries[hole].reset();
    --table.count;
    return true;
}

QList<ZBPathCacheChildren::Ref> ZBPathCacheChildren::values() const
{
    QList<Ref> children;
    const Table* current = load();
    if (!current)
        return children;
    children.reserve(current->count);
    // Runs to capacity, not count, because hashed entries lie scattered among empty slots.
    for (std::uint32_t i = 0; i < current->capacity; ++i) {
        if (current->entries[i])
            children.append(current->entries[i]);
    }
    return children;
}

QList<ZBPathCacheChildren::Ref> ZBPathCacheChildren::takeAll()
{
    QList<Ref> children = values();
    clear();
    return children;
}

QList<ZBPathCacheChildren::Ref> ZBPathCacheChildren::close()
{
    // Copied first, since freeTable drops the table's references. A second close returns an empty
    // list and swaps sClosed for itself, which freeTable skips.
    QList<Ref> children = values();
    freeTable(_table.exchange(&sClosed, std::memory_order_release));
    return children;
}

void ZBPathCacheChildren::clear()
{
    // A closed set stays closed.
    if (!isClosed())
        freeTable(_table.exchange(nullptr, std::memory_order_relaxed));
}
