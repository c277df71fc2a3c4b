/*
 * Keeps the same items in two structures: folder records for lookups, changed under the lock, and
 * numbered slots in chunks, which the changing thread writes without it. A new item takes a slot,
 * enters its folder's record and then fills the slot; a removed one leaves the record first and
 * the slot after. Lookups thus see a change at once, queries only after publish() has handed the
 * chunks to a new snapshot. A load first fills slots with bare items, and finishLoad() completes
 * their chunks.
 */
#include "platform/mdindex/index/MDItemTable.h"

#include "platform/mdindex/query/MDArena.h"
#include "platform/threads/ParallelFor.h"

#include <array>

namespace {

// Chunks a helper takes at a time: enough that its own table of the values it met is worth having.
constexpr qsizetype kLoadedChunksPerSpan = 4;

} // namespace

MDItemTable::MDItemTable()
    : _published(std::make_shared<const Snapshot>())
{
}

MDItemRef MDItemTable::find(const QString& folder, const QString& name) const
{
    std::lock_guard guard(_lock);
    const auto f = _folders.constFind(folder);
    if (f == _folders.constEnd())
        return nullptr;
    const MDFolderItems::Entry* e = f->items.find(name);
    return e ? e->item : nullptr;
}

MDItemRef MDItemTable::findFile(quint64 device, quint64 inode) const
{
    std::lock_guard guard(_lock);
    if (!_byInodeBuilt) {
        // Set before the walk, because addIdentity() ignores items while the flag is false. The
        // walk runs under the lock, so the first call holds up other lookups for the whole table.
        _byInodeBuilt = true;
        for (const Folder& f : _folders) {
            for (const MDFolderItems::Entry& e : f.items)
                addIdentity(e.item, e.item->stamp());
        }
    }
    // Inode numbers are unique only within a device, so one key can hold files of several; the
    // item's current stamp decides.
    for (auto it = _byInode.constFind(inode); it != _byInode.constEnd() && it.key() == inode; ++it) {
        if ((*it)->stamp().device == device)
            return *it;
    }
    return nullptr;
}

void MDItemTable::addIdentity(const MDItemRef& item, const MDFileStamp& stamp) const
{
    if (_byInodeBuilt && stamp.inode != 0)
        _byInode.insert(stamp.inode, item);
}

// The stamp must be the one the item was filed under, since its inode is the key searched. Only
// this item's entry goes: other hard links of the file stay.
void MDItemTable::removeIdentity(const MDItem* item, const MDFileStamp& stamp)
{
    if (!_byInodeBuilt)
        return;
    for (auto it = _byInode.find(stamp.inode); it != _byInode.end() && it.key() == stamp.inode;) {
        if (it->get() == item)
            it = _byInode.erase(it);
        else
            ++it;
    }
}

MDKnownStamps MDItemTable::stampsInFolder(const QString& folder) const
{
    MDKnownStamps stamps;
    std::lock_guard guard(_lock);
    const auto f = _folders.constFind(folder);
    if (f == _folders.constEnd())
        return stamps;
    stamps.reserve(f->items.size());
    for (const MDFolderItems::Entry& e : f->items)
        stamps.add(e.item->name(), e.item->stamp());
    return stamps;
}

std::vector<MDItemRef> MDItemTable::itemsInFolder(const QString& folder) const
{
    std::vector<MDItemRef> items;
    std::lock_guard guard(_lock);
    const auto f = _folders.constFind(folder);
    if (f == _folders.constEnd())
        return items;
    items.reserve(f->items.size());
    for (const MDFolderItems::Entry& e : f->items)
        items.push_back(e.item);
    return items;
}

qsizetype MDItemTable::countInFolder(const QString& folder) const
{
    std::lock_guard guard(_lock);
    const auto f = _folders.constFind(folder);
    return f == _folders.constEnd() ? 0 : qsizetype(f->items.size());
}

QStringList MDItemTable::folders() const
{
    std::lock_guard guard(_lock);
    return _folders.keys();
}

std::shared_ptr<const MDItemTable::Snapshot> MDItemTable::snapshot() const
{
    std::lock_guard guard(_lock);
    return _published;
}

// Counts as of the last publish(): an item put since then is found by find() but not counted here.
size_t MDItemTable::count() const
{
    std::lock_guard guard(_lock);
    return _published->count;
}

quint32 MDItemTable::takeSlot()
{
    if (!_freeSlots.empty()) {
        const quint32 slot = _freeSlots.back();
        _freeSlots.pop_back();
        return slot;
    }
    // Every chunk is used up. With one chunk and _unusedSlot at 1024, a second is added and slot
    // 1024 becomes its place 0.
    if (_unusedSlot == _chunks.size() * kChunkSize) {
        _chunks.push_back(std::make_shared<Chunk>());
        _chunkIsPrivate.push_back(true);
    }
    return quint32(_unusedSlot++);
}

MDItemTable::Chunk& MDItemTable::writableChunk(size_t index)
{
    if (!_chunkIsPrivate[index]) {
        // The published snapshot shares this chunk; queries may be reading it.
        _chunks[index] = std::make_shared<Chunk>(*_chunks[index]);
        _chunkIsPrivate[index] = true;
    }
    return *_chunks[index];
}

MDItemTable::Folder& MDItemTable::folderFor(const QString& folder)
{
    auto f = _folders.find(folder);
    if (f == _folders.end())
        f = _folders.insert(folder, Folder{folder, {}});
    return *f;
}

void MDItemTable::setSlot(quint32 slot, Slot value)
{
    Q_ASSERT_X(std::find(_chunkIsLoaded.begin(), _chunkIsLoaded.end(), true) == _chunkIsLoaded.end(), "MDItemTable",
               "a change before finishLoad() would be undone by it");
    Chunk& chunk = writableChunk(slot / kChunkSize);
    Slot& target = chunk.entries[slot % kChunkSize];
    // Must run before target is overwritten, because the index is given the old values along with
    // the new. Slot 2050, for instance, is place 2 of chunk 2.
    _attributes.update(chunk.index, quint16(slot % kChunkSize), target.values.get(), value.values.get());
    chunk.columns.update(slot % kChunkSize, value.values.get());
    target = std::move(value);
}

void MDItemTable::fill(quint32 slot, const MDItemRef& item)
{
    setSlot(slot, Slot{item, item->values()});
    ++_count;
}

MDItemRef MDItemTable::insert(const QString& folder, const QString& name, MDExtraction extraction, size_t folderSize)
{
    const quint32 slot = takeSlot();
    // The item is made before the lock is taken: crawl threads wait on it for their folders'
    // stamps, and an allocation under it holds them all up. folder is the record's own copy when
    // the record exists (only this thread adds records), else the one the new record takes.
    auto item = MDArena::enabled() ? std::allocate_shared<MDItem>(MDArena::Allocator<MDItem>(), folder, name,
                                                                  extraction.stamp, std::move(extraction.values))
                                   : std::make_shared<MDItem>(folder, name, extraction.stamp, std::move(extraction.values));
    // Marked before the folder record holds it, so no lookup meets an unmarked item.
    item->markIndexed();
    {
        std::lock_guard guard(_lock);
        MDFolderItems& items = folderFor(folder).items;
        if (folderSize > items.size())
            items.reserve(folderSize);
        items.insert(item, slot);
        addIdentity(item, extraction.stamp);
    }
    fill(slot, item);
    return item;
}

MDItemRef MDItemTable::put(const QString& folder, const QString& name, MDExtraction extraction, MDIndexChanges& changes,
                           size_t folderSize)
{
    MDItemRef existing;
    quint32 slot = 0;
    QString sharedFolder = folder;
    {
        // What is read here stays right after the lock is released, because only the calling
        // thread changes the records.
        std::lock_guard guard(_lock);
        const auto f = _folders.constFind(folder);
        if (f != _folders.constEnd()) {
            sharedFolder = f->path;
            if (const MDFolderItems::Entry* e = f->items.find(name))
                existing = e->item, slot = e->slot;
        }
    }
    if (existing) {
        const MDFileStamp before = existing->stamp();
        // Another file now stands under this name, as when a program saves by renaming a new file
        // over the old one. The old entry is looked up by the stamp from before replace().
        if (before.inode != extraction.stamp.inode || before.device != extraction.stamp.device) {
            std::lock_guard guard(_lock);
            removeIdentity(existing.get(), before);
            addIdentity(existing, extraction.stamp);
        }
        existing->replace(extraction.stamp, std::move(extraction.values));
        // values() is read after replace(), while the slot still holds the previous values for
        // setSlot() to hand to the index.
        setSlot(slot, Slot{existing, existing->values()});
        changes.changed.push_back(existing);
        return existing;
    }
    MDItemRef item = insert(sharedFolder, name, std::move(extraction), folderSize);
    changes.added.push_back(item);
    return item;
}

// All items must be of one folder: the first one's path picks the record for the whole span.
void MDItemTable::load(std::span<const MDItemRef> items)
{
    if (items.empty())
        return;
    _loadSlots.clear();
    for (size_t i = 0; i < items.size(); ++i)
        _loadSlots.push_back(takeSlot());
    {
        // One lock and one step of growth for the folder's whole record.
        std::lock_guard guard(_lock);
        Folder& folder = folderFor(items.front()->folder());
        folder.items.reserve(folder.items.size() + items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            // A name stored twice keeps its first item: a second one in the array would be a
            // result no lookup, change or removal could ever reach.
            if (!folder.items.insert(items[i], _loadSlots[i])) {
                // The slot is given back and marked to be skipped below. Items a, b, a with slots
                // 0, 1, 2 leave slot 2 free and add 2 to _count.
                _freeSlots.push_back(_loadSlots[i]);
                _loadSlots[i] = kNoSlot;
                continue;
            }
            items[i]->markIndexed();
            if (_byInodeBuilt)
                addIdentity(items[i], items[i]->stamp());
        }
    }
    // Only the item: its values, and with them the chunk's index and columns, are finishLoad()'s.
    _chunkIsLoaded.resize(_chunks.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        const quint32 slot = _loadSlots[i];
        if (slot == kNoSlot)
            continue;
        writableChunk(slot / kChunkSize).entries[slot % kChunkSize].item = items[i];
        _chunkIsLoaded[slot / kChunkSize] = true;
        ++_count;
    }
}

void MDItemTable::finishLoad()
{
    // Chunks are made writable here, before the helpers start, since writableChunk() changes
    // _chunks and _chunkIsPrivate, which have no lock. The pointers hold because nothing replaces
    // a chunk meanwhile.
    std::vector<Chunk*> loaded;
    for (size_t c = 0; c < _chunkIsLoaded.size(); ++c) {
        if (_chunkIsLoaded[c])
            loaded.push_back(&writableChunk(c));
    }
    _chunkIsLoaded.clear();
    ParallelFor::run(qsizetype(loaded.size()), kLoadedChunksPerSpan, [&](qsizetype from, qsizetype to) {
        MDAttributeIndex::Builder builder(_attributes);
        // Every place is written for each chunk, null where empty, so nothing carries over from
        // the chunk before. The slots own the values pointed to.
        std::array<const MDItemValues*, kChunkSize> valuesByPlace;
        for (qsizetype c = from; c < to; ++c) {
            Chunk& chunk = *loaded[size_t(c)];
            // Made whole from every slot, whatever the chunk held before the load.
            chunk.columns = MDScanColumns();
            for (size_t place = 0; place < kChunkSize; ++place) {
                Slot& slot = chunk.entries[place];
                slot.values = slot.item ? slot.item->values() : nullptr;
                valuesByPlace[place] = slot.values.get();
                if (slot.item)
                    chunk.columns.update(place, slot.values.get());
            }
            chunk.index = builder.build(valuesByPlace);
        }
    });
}

void MDItemTable::remove(const MDItemRef& item, MDIndexChanges& changes)
{
    quint32 slot = 0;
    {
        std::lock_guard guard(_lock);
        auto f = _folders.find(item->folder());
        if (f == _folders.end())
            return;
        const MDFolderItems::Entry* e = f->items.find(item->name());
        // A reference to an item whose name has since gone to another removes nothing and records
        // no change.
        if (!e || e->item != item)
            return;
        slot = e->slot;
        f->items.erase(e);
        removeIdentity(item.get(), item->stamp());
        // folders() lists the keys as they are, so an emptied record must go.
        if (f->items.isEmpty())
            _folders.erase(f);
    }
    // The empty slot takes the old values out of the index and columns before the slot is offered
    // for reuse. Published snapshots still hold the item.
    setSlot(slot, Slot());
    _freeSlots.push_back(slot);
    --_count;
    item->markRemoved();
    changes.removed.push_back(item);
}

void MDItemTable::clear(MDIndexChanges& changes)
{
    // Swapped out so that the lock is held briefly and lookups find nothing at once; marking the
    // items and freeing the records happen outside it.
    QHash<QString, Folder> dropped;
    {
        std::lock_guard guard(_lock);
        dropped.swap(_folders);
        _byInode.clear();
        _byInodeBuilt = false;
    }
    for (const Folder& f : dropped) {
        for (const MDFolderItems::Entry& e : f.items) {
            e.item->markRemoved();
            changes.removed.push_back(e.item);
        }
    }
    // The published snapshot holds its own references to the chunks, so queries go on with the old
    // items until the next publish(). _generation is kept, so its numbers go on rising.
    _chunks.clear();
    _chunkIsPrivate.clear();
    _chunkIsLoaded.clear();
    _freeSlots.clear();
    _unusedSlot = 0;
    _count = 0;
}

void MDItemTable::publish(MDIndexChanges& changes)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = ++_generation;
    snapshot->count = _count;
    // Copies pointers, not contents: 3000 items in slots 0 to 2999 make three.
    snapshot->chunks.assign(_chunks.begin(), _chunks.end());
    // The chunks are now shared, so the next write to one must copy it first. Left private, a
    // chunk would be changed under a running query.
    std::fill(_chunkIsPrivate.begin(), _chunkIsPrivate.end(), false);
    changes.generation = snapshot->generation;
    std::lock_guard guard(_lock);
    _published = std::move(snapshot);
}
