#include "documents/ZBPathCacheChildren.h"

#include "documents/ZBPathCache.h"

#include <QHash>

#include <new>

namespace {

std::size_t homeSlot(QStringView name, std::uint32_t capacity)
{
    return qHash(name) & (capacity - 1);
}

} // namespace

ZBPathCacheChildren::Table* ZBPathCacheChildren::makeTable(std::uint32_t capacity)
{
    void* memory = ::operator new(sizeof(Table) + sizeof(Ref) * (capacity - 1));
    auto* table = new (memory) Table;
    table->capacity = capacity;
    for (std::uint32_t i = 1; i < capacity; ++i)
        new (&table->entries[i]) Ref;
    return table;
}

void ZBPathCacheChildren::freeTable(Table* table)
{
    if (!table)
        return;
    for (std::uint32_t i = 1; i < table->capacity; ++i)
        table->entries[i].~Ref();
    table->~Table();
    ::operator delete(table);
}

ZBPathCacheChildren::Ref* ZBPathCacheChildren::probe(Table& table, QStringView name)
{
    const std::size_t mask = table.capacity - 1;
    for (std::size_t i = homeSlot(name, table.capacity);; i = (i + 1) & mask) {
        Ref& slot = table.entries[i];
        if (!slot || slot->fileName() == name)
            return &slot;
    }
}

ZBPathCacheChildren::Ref ZBPathCacheChildren::find(QStringView name) const
{
    if (!_table)
        return nullptr;
    if (hashed(*_table))
        return *probe(*_table, name);
    for (std::uint32_t i = 0; i < _table->count; ++i) {
        if (_table->entries[i]->fileName() == name)
            return _table->entries[i];
    }
    return nullptr;
}

void ZBPathCacheChildren::grow()
{
    Table* old = _table;
    const std::uint32_t count = old ? old->count : 0;
    const std::uint32_t capacity = !old ? 1 : old->capacity * 2;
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
    _table = table;
}

void ZBPathCacheChildren::insert(Ref child)
{
    // A hashed table is kept at most 4/5 full, so a probe meets an empty slot soon.
    if (!_table || (hashed(*_table) ? (_table->count + 1) * 5 > _table->capacity * 4
                                    : _table->count == _table->capacity))
        grow();
    if (hashed(*_table))
        *probe(*_table, child->fileName()) = std::move(child);
    else
        _table->entries[_table->count] = std::move(child);
    ++_table->count;
}

bool ZBPathCacheChildren::remove(const ZBPathCache* child)
{
    if (!_table || !child)
        return false;
    Table& table = *_table;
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
    if (!_table)
        return children;
    children.reserve(_table->count);
    for (std::uint32_t i = 0; i < _table->capacity; ++i) {
        if (_table->entries[i])
            children.append(_table->entries[i]);
    }
    return children;
}

QList<ZBPathCacheChildren::Ref> ZBPathCacheChildren::takeAll()
{
    QList<Ref> children = values();
    clear();
    return children;
}

void ZBPathCacheChildren::clear()
{
    freeTable(std::exchange(_table, nullptr));
}
