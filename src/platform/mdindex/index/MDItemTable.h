#pragma once

// The in-memory table of the index: items by folder and name for lookups, and a chunked array
// of the items that queries walk. The array is copied on write chunk by chunk and published as
// an immutable snapshot, so a query holds no lock while it runs and sees one generation whole.
//
// Lookups and snapshot() may be called from any thread. The changing members (load, finishLoad,
// put, remove, publish, clear) are called by one thread at a time: the store's load, then the
// index's update thread. finishLoad() shares its work with ParallelFor's helpers and returns
// once they are done with the table.

#include "platform/mdindex/index/MDAttributeIndex.h"
#include "platform/mdindex/index/MDExtractor.h"
#include "platform/mdindex/index/MDFolderItems.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/index/MDKnownStamps.h"
#include "platform/mdindex/index/MDScanColumns.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class MDItemTable {
public:
    static constexpr size_t kChunkSize = 1024;   // 32 KB: copied whole when a published chunk is first written
    // An item with the values it had when the snapshot was published, so queries read them
    // without touching the item's atomic state.
    struct Slot {
        MDItemRef item;   // null where no item lives
        std::shared_ptr<const MDItemValues> values;
    };
    struct Chunk {
        std::vector<Slot> entries = std::vector<Slot>(kChunkSize);
        MDAttributeIndex::Block index;   // the indexed values of these slots
        MDScanColumns columns;           // the scanned values of these slots
    };
    static_assert(kChunkSize == MDScanColumns::kPlaces);

    struct Snapshot {
        quint64 generation = 0;
        std::vector<std::shared_ptr<const Chunk>> chunks;
        size_t count = 0;
    };

    MDItemTable();

    MDItemRef find(const QString& folder, const QString& name) const;
    // An item of the file with this device and inode number (one of them for hard links), or null.
    MDItemRef findFile(quint64 device, quint64 inode) const;
    // The stamps of the items directly in a folder, by name.
    MDKnownStamps stampsInFolder(const QString& folder) const;
    std::vector<MDItemRef> itemsInFolder(const QString& folder) const;
    qsizetype countInFolder(const QString& folder) const;
    // Every folder that holds items.
    QStringList folders() const;
    std::shared_ptr<const Snapshot> snapshot() const;
    size_t count() const;

    // Adds the item, or gives an existing one its new values; recorded in changes. folderSize: how
    // many items the folder is known to hold once a listing's entries are all in (0: unknown), so
    // its record grows once to that size rather than by doubling as they come.
    MDItemRef put(const QString& folder, const QString& name, MDExtraction extraction, MDIndexChanges& changes,
                  size_t folderSize = 0);
    // Adds the items of one folder read from the store, without recording a change. The chunks
    // they fill get their attribute index and columns in finishLoad(), which must come before any
    // other change and before publish().
    void load(std::span<const MDItemRef> items);
    // Makes the attribute index and columns of the chunks load() filled, a chunk at a time on
    // helper threads beside this one: joining a store's items to the table one by one kept the
    // whole load waiting on this thread.
    void finishLoad();
    void remove(const MDItemRef& item, MDIndexChanges& changes);
    // Drops every item.
    void clear(MDIndexChanges& changes);
    // Makes the changes made since the last publish visible to snapshot() and stamps the batch
    // with the new generation.
    void publish(MDIndexChanges& changes);

private:
    struct Folder {
        QString path;   // the one copy of the folder's path every item shares
        MDFolderItems items;
    };

    static constexpr quint32 kNoSlot = ~quint32(0);
    quint32 takeSlot();
    Chunk& writableChunk(size_t index);
    MDItemRef insert(const QString& folder, const QString& name, MDExtraction extraction, size_t folderSize);
    // The folder's record, made when missing. With _lock held.
    Folder& folderFor(const QString& folder);
    // Puts a new item in its slot of the array.
    void fill(quint32 slot, const MDItemRef& item);
    // Gives the slot new values (null: empties it), the attribute index in step.
    void setSlot(quint32 slot, Slot value);

    // Keeps an item findable by its file's identity once anyone has asked for one. With _lock held.
    void addIdentity(const MDItemRef& item, const MDFileStamp& stamp) const;
    void removeIdentity(const MDItem* item, const MDFileStamp& stamp);

    mutable std::mutex _lock;   // guards _folders, _byInode, _byInodeBuilt and _published
    QHash<QString, Folder> _folders;
    // Built on the first lookup by identity, which only finding a moved file again needs: until
    // then no item costs a node here, and the store's load does not wait for it.
    mutable QMultiHash<quint64, MDItemRef> _byInode;
    mutable bool _byInodeBuilt = false;
    std::shared_ptr<const Snapshot> _published;

    // Owned by the changing thread alone.
    std::vector<std::shared_ptr<Chunk>> _chunks;
    std::vector<bool> _chunkIsPrivate;   // copied since the last publish, so writable in place
    std::vector<quint32> _freeSlots;   // emptied since they were first used
    size_t _unusedSlot = 0;            // slots from here to the end of the last chunk were never used
    std::vector<quint32> _loadSlots;   // load()'s room, kept between folders
    std::vector<bool> _chunkIsLoaded;  // filled by load() since the last finishLoad()
    MDAttributeIndex _attributes;
    size_t _count = 0;
    quint64 _generation = 0;
};
