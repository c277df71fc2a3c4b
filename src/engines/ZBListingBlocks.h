#pragma once

// A listed folder's entries taken by the walk a block at a time, each block prepared a block
// ahead of the walk: while the walk takes one block's entries (documents, the state's tests), the
// next block's statuses are read by helper threads (FolderStatuses), with the index item of each
// entry that wants one made from its status on the same thread; the walk joins in for what is
// left when it gets there. Each visible entry's status is read once; an invisible one's never. A
// walk that stops early leaves at most the next block unread, its reads cancelled when the blocks
// go. Met with entries that have no document yet, a large listing opens the walk thread's heap
// ahead for the nodes and documents the walk will make.
//
// Used by one walk on its own thread; makeItem is called on any thread.

#include "documents/ZBPathCache.h"
#include "engines/ZBDirectoryListing.h"
#include "platform/files/FolderStatuses.h"
#include "platform/mdindex/index/MDItem.h"

#include <functional>
#include <optional>
#include <vector>

class ZBListingBlocks {
public:
    // Entries prepared together: large enough to spread well over helper threads, small enough
    // that a stop or the cap wastes little.
    static constexpr qsizetype kBlockSize = 1024;

    // What the walk finds of an entry a block ahead, on its own thread.
    struct Ahead {
        bool visible = false;
        ZBPathCacheRef node;    // its node, when the walk looked it up ahead
        bool wantsItem = false;
        QString name;           // the entry's name and path, when it wants an item
        QString path;
    };
    // An entry as the walk takes it.
    struct Entry {
        std::optional<FileStatus> status;   // nothing when gone or not to be examined
        Ahead ahead;
        MDItemRef item;                     // made ahead, when it wanted one and its status was read
    };
    using LookAhead = std::function<Ahead(qsizetype i)>;
    // Null when no item is to be made after all (as for a folder a deep walk goes into).
    using MakeItem = std::function<MDItemRef(const char* fileSystemName, const Ahead& ahead, const FileStatus& status)>;

    // lookAhead(i) is asked once per entry of the listing, in order, a block ahead of take.
    // folderFd is the folder held open, or -1: no status is read then, every status is nothing
    // and no item is made.
    ZBListingBlocks(const ZBDirectoryEntries& listing, int folderFd, FileFields fields, LookAhead lookAhead,
                    MakeItem makeItem);
    ZBListingBlocks(const ZBListingBlocks&) = delete;
    ZBListingBlocks& operator=(const ZBListingBlocks&) = delete;

    // Entry i, asked for in the listing's order; null for an invisible entry. The walk may move
    // what it keeps out of it; valid until the next call.
    Entry* take(qsizetype i);

private:
    struct Block {
        qsizetype first = 0;
        qsizetype end = 0;
        std::vector<const char*> names;
        std::vector<std::optional<FileStatus>> statuses;
        std::vector<Ahead> aheads;
        std::vector<MDItemRef> items;
        std::vector<qsizetype> places;   // of each entry, its place among the visible, or -1
        Entry taken;
        // Last, so its reads end before the room they write goes.
        std::optional<FolderStatuses> reading;
    };
    void begin(Block& block, qsizetype first);
    void openHeapFor(qsizetype newEntries);

    const ZBDirectoryEntries& _listing;
    const int _folderFd;
    const FileFields _fields;
    const LookAhead _lookAhead;
    const MakeItem _makeItem;
    Block _blocks[2];
    int _current = 0;
    bool _entered = false;   // whether the current block's reads are finished and the next begun
    bool _heapOpened = false;
};
