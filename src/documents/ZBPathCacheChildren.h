#pragma once

// The children of one path-tree node, keyed by their names. Most nodes are files with no
// children and most folders hold a few dozen, while the tree holds hundreds of thousands of
// nodes: the set is one pointer while empty, a short list scanned in order up to kListMax
// children, and above that an open-addressed table of the child references themselves (the
// names are read from the children, so nothing is stored twice).
//
// Not thread-safe: the owning node guards it with its lock. Only isClosed() may be asked without
// it: a node that is cut closes its set, and walks up the tree read that mark lock-free.

#include <QList>
#include <QStringView>

#include <algorithm>

#include <atomic>
#include <cstdint>
#include <memory>

class ZBPathCache;

class ZBPathCacheChildren {
public:
    using Ref = std::shared_ptr<ZBPathCache>;
    static constexpr std::uint32_t kListMax = 8;

    ZBPathCacheChildren() = default;
    ~ZBPathCacheChildren() { clear(); }
    ZBPathCacheChildren(const ZBPathCacheChildren&) = delete;
    ZBPathCacheChildren& operator=(const ZBPathCacheChildren&) = delete;

    bool isEmpty() const { return size() == 0; }
    std::uint32_t size() const;
    // The child of that name, or null.
    Ref find(QStringView name) const;
    // Adds a child whose name is not in the set yet, to a set that is not closed.
    void insert(Ref child);
    // The child already under child's name, or child itself, added (a set that is not closed):
    // one probe where find and insert would make two.
    Ref findOrInsert(Ref child);
    // Room for more children to be inserted without growing on the way (a set that is not closed).
    void reserve(std::uint32_t more);
    // Removes child when it is the one under its name; true when it was removed.
    bool remove(const ZBPathCache* child);
    QList<Ref> values() const;
    // Every child, leaving the set empty.
    QList<Ref> takeAll();
    // Every child, leaving the set empty and closed to children for good. Any thread may ask.
    QList<Ref> close();
    bool isClosed() const { return _table.load(std::memory_order_acquire) == &sClosed; }
    void clear();

private:
    struct Table {
        std::uint32_t count = 0;
        std::uint32_t capacity = 0;   // slots; a power of two once hashed
        Ref entries[1];
    };
    static Table* makeTable(std::uint32_t capacity);
    static void freeTable(Table* table);
    static bool hashed(const Table& table) { return table.capacity > kListMax; }
    // The slot holding name, or the empty slot where it would go (hashed tables only).
    static Ref* probe(Table& table, QStringView name);
    void grow() { growTo(std::max<std::uint32_t>(1, capacity() * 2)); }
    void growTo(std::uint32_t capacity);
    std::uint32_t capacity() const { return load() ? load()->capacity : 0; }
    Table* load() const { return _table.load(std::memory_order_relaxed); }

    // The closed set's table: empty, no room, never freed.
    static Table sClosed;
    std::atomic<Table*> _table{nullptr};
};
