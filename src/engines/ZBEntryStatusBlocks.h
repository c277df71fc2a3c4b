#pragma once

// The statuses of a listed folder's visible entries, read a block ahead of the walk that takes
// them: while the walk takes one block's entries (items, documents, the state's tests), the next
// block's statuses are read by helper threads (FolderStatuses), and the walk joins in for what
// is left when it gets there. Each visible entry's status is read once; an invisible one's never.
// A walk that stops early leaves at most the next block's statuses unread, their reads cancelled
// when the blocks go.
//
// Used by one walk on its own thread.

#include "engines/ZBDirectoryListing.h"
#include "platform/files/FolderStatuses.h"

#include <functional>
#include <optional>
#include <vector>

class ZBEntryStatusBlocks {
public:
    // Entries read together: large enough to spread well over helper threads, small enough that a
    // stop or the cap wastes little.
    static constexpr qsizetype kBlockSize = 1024;

    // isVisible(i) says whether entry i of the listing is examined; it is asked once per entry, in
    // order, a block ahead of statusOf. folderFd is the folder held open, or -1 (no status is
    // read then: every status is nothing).
    ZBEntryStatusBlocks(const ZBDirectoryEntries& listing, int folderFd, FileFields fields,
                        std::function<bool(qsizetype)> isVisible);
    ZBEntryStatusBlocks(const ZBEntryStatusBlocks&) = delete;
    ZBEntryStatusBlocks& operator=(const ZBEntryStatusBlocks&) = delete;

    // Entry i's status, asked for in the listing's order: null for an invisible entry; nothing
    // when it is gone or cannot be examined. Valid until the next call.
    const std::optional<FileStatus>* statusOf(qsizetype i);

private:
    struct Block {
        qsizetype first = 0;
        qsizetype end = 0;
        std::vector<const char*> names;
        std::vector<std::optional<FileStatus>> statuses;
        std::vector<qsizetype> places;   // of each entry, its status's place, or -1 when invisible
        // Last, so its reads end before the room they write goes.
        std::optional<FolderStatuses> reading;
    };
    void begin(Block& block, qsizetype first);

    const ZBDirectoryEntries& _listing;
    const int _folderFd;
    const FileFields _fields;
    const std::function<bool(qsizetype)> _isVisible;
    Block _blocks[2];
    int _current = 0;
    bool _entered = false;   // whether the current block's reads are finished and the next begun
};
