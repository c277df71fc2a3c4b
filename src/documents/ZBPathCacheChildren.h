#pragma once

// The children of one path-tree node, keyed by their names. Most nodes are files with no
// children and most folders hold a few dozen, while the tree holds hundreds of thousands of
// nodes: the set is one pointer while empty, a short list scanned in order up to kListMax
// children, and above that an open-addressed table of the child references themselves (the
// names are read from the children, so nothing is stored twice).
//
// Not thread-safe: the owning node guards it with its lock.

#include <QList>
#include <QStringView>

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
    std::uint32_t size() const { return _table ? _table->count : 0; }
    // The child of that name, or null.
    Ref find(QStringView name) const;
    // Adds a child whose name is not in the set yet.
    void insert(Ref child);
    // Removes child when it is the one under its name; true when it was removed.
    bool remove(const ZBPathCache* child);
    QList<Ref> values() const;
    // Every child, leaving the set empty.
    QList<Ref> takeAll();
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
    void grow();

    Table* _table = nullptr;
};
