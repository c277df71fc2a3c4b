#pragma once

// The stamps the index holds for a folder's entries, by name: what a walk compares each entry it
// lists with. Made once per folder visited, then only read; any thread may read it.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/index/MDNameIndex.h"

#include <QString>

#include <vector>

class MDKnownStamps {
public:
    struct Known {
        QString name;   // shared with the item it was taken from
        MDFileStamp stamp;
    };

    void reserve(size_t count)
    {
        _entries.reserve(count);
        _index.reserve(count);
    }

    // Keeps the room, for the next folder.
    void clear()
    {
        _entries.clear();
        _index.clear();
    }

    // A name added again keeps the last stamp.
    void add(const QString& name, const MDFileStamp& stamp)
    {
        if (const auto at = _index.find(name, [this](quint32 i) { return nameAt(i); }))
            return void(_entries[*at].stamp = stamp);
        _index.insert(name, quint32(_entries.size()));
        _entries.push_back(Known{name, stamp});
    }

    // Null when the folder held no entry of that name.
    const Known* find(QStringView name) const
    {
        const auto at = _index.find(name, [this](quint32 i) { return nameAt(i); });
        return at ? &_entries[*at] : nullptr;
    }

    size_t size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.empty(); }

private:
    QStringView nameAt(quint32 i) const { return _entries[i].name; }

    std::vector<Known> _entries;
    MDNameIndex _index;
};
