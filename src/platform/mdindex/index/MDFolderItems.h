#pragma once

// One folder's items in the index's table, by name, each with its slot in the table's array: the
// entries in one array and a name index over it, so a folder of a thousand files costs two
// allocations rather than a node each, and the store's load fills it in one step. The table
// guards it with its own lock.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/index/MDNameIndex.h"

#include <vector>

class MDFolderItems {
public:
    struct Entry {
        MDItemRef item;
        quint32 slot = 0;
    };

    // Null when no item of that name is there.
    const Entry* find(QStringView name) const
    {
        const auto at = _index.find(name, [this](quint32 i) { return nameAt(i); });
        return at ? &_entries[*at] : nullptr;
    }

    // False, and nothing added, when the folder holds an item of that name already.
    bool insert(const MDItemRef& item, quint32 slot)
    {
        if (find(item->name()))
            return false;
        _index.insert(item->name(), quint32(_entries.size()));
        _entries.push_back(Entry{item, slot});
        return true;
    }

    // entry must be one of this folder's (from find()); entries after it may move.
    void erase(const Entry* entry)
    {
        const auto at = quint32(entry - _entries.data());
        const auto last = quint32(_entries.size() - 1);
        _index.erase(_entries[at].item->name(), at);
        if (at != last) {
            _index.move(_entries[last].item->name(), last, at);
            _entries[at] = std::move(_entries[last]);
        }
        _entries.pop_back();
    }

    void reserve(size_t count)
    {
        _entries.reserve(count);
        _index.reserve(count);
    }

    size_t size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

private:
    QStringView nameAt(quint32 i) const { return _entries[i].item->name(); }

    std::vector<Entry> _entries;
    MDNameIndex _index;
};
