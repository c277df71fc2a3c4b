#pragma once

// One file or folder known to the metadata index.
//
// An item is handed out as std::shared_ptr<MDItem>; its identity is the pointer, and it stays the
// same object for as long as its path exists and stays indexed. A rename is the removal of the
// old item and the addition of a new one. The values are an immutable snapshot replaced as a
// whole when the file changes, so a reader always sees one consistent set. Every member may be
// called from any thread.

#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/query/MDValue.h"
#include "platform/threads/SpinLock.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <utility>

class MDIndex;

// What reconciling compares to decide whether a file must be read again (nanoseconds since the
// epoch; ctime moves when the file's attributes change too), and the file's identity, by which
// a file moved elsewhere is found again.
struct MDFileStamp {
    qint64 size = -1;
    qint64 mtime = 0;
    qint64 ctime = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const MDFileStamp&) const = default;
};

class MDItem {
public:
    // folder is the path of the containing folder ("/" at the top); name the last component.
    // Inside an MDArena::Scope the values' record comes from the arena.
    MDItem(QString folder, QString name, MDFileStamp stamp, MDItemValues values);

    QString path() const;
    const QString& folder() const { return _folder; }
    const QString& name() const { return _name; }

    // The value as the index hands it out (see MDValue::toVariant): QString, QStringList, qint64,
    // double, QDateTime or bool; invalid when the item has no such attribute. kMDItemPath is
    // always answered, from the item's path.
    QVariant valueForAttribute(const QString& name) const;
    QVariant value(MDAttributeId attribute) const;
    // The names of the attributes the item has, kMDItemPath included.
    QStringList attributeNames() const;

    // The current snapshot of the values, kMDItemPath excepted (it is the item's path; the
    // index adds it for the queries that ask for it). Never null.
    std::shared_ptr<const MDItemValues> values() const;
    MDFileStamp stamp() const;
    // Both as one change left them.
    std::pair<MDFileStamp, std::shared_ptr<const MDItemValues>> stampAndValues() const;

    // True while the index holds the item: false for one made for a file the index has not read
    // (MDIndex::itemForPath), and once the index has dropped it (the file was deleted, renamed
    // or excluded).
    bool isIndexed() const { return _indexed.load(std::memory_order_acquire); }

private:
    friend class MDItemTable;
    void replace(MDFileStamp stamp, MDItemValues values);
    void markIndexed() { _indexed.store(true, std::memory_order_release); }
    void markRemoved() { _indexed.store(false, std::memory_order_release); }

    const QString _folder;   // shares its characters with every item of the folder
    const QString _name;
    struct State {
        MDFileStamp stamp;
        MDItemValues values;
    };
    std::shared_ptr<const State> state() const;

    std::shared_ptr<const State> _state;   // swapped whole, never changed in place
    // Guards _state; one byte in what was padding, so an item is no larger than with no lock.
    mutable SpinLock _stateLock;
    std::atomic<bool> _indexed{false};
};

using MDItemRef = std::shared_ptr<MDItem>;
