#pragma once

// A listed folder's entries taken by the walk a block at a time, each block prepared a block ahead
// of the walk: while the walk takes one block's entries (the state's tests, the results), the next
// block's statuses are read by helper threads (FolderStatuses), and on the same thread, a span at a
// time, each entry's name is made and its node looked up (one hold of the folder's lock a span),
// and each entry whose path holds no document yet (a first listing) has its index item, its node
// and its document made from its status. The walk itself only judges, by the entries' names, which
// are visible, except in a folder whose entries the tree mostly knows (a listing of known
// documents), where it makes the names and looks the nodes up itself, a block at a time under one
// hold of the folder's lock, while the helpers' status calls take longer. Nodes and documents are
// put into the path tree and the document registry by the thread that made them, a span at a time,
// under one hold of each lock rather than one an entry. The walk joins in for what is left when it
// gets there. A folder the tree knows few entries of (a first listing) has its first block begun as
// soon as that block's entries are read, so the helpers begin on it while the rest of the folder is
// read. Each visible entry's status is read once; an invisible one's never. A walk that stops
// early leaves at most the next block unread, the reads not begun cancelled when the blocks go (the
// documents of the spans already read are registered, as the next listing would register them). Met
// with entries that have no document yet, a large listing opens the heap of each thread that makes
// documents for it ahead, for its share of them.
//
// Used by one walk on its own thread; nameOf and prepare are called on any thread.

#include "documents/ZBDocCache.h"
#include "documents/ZBPathCache.h"
#include "engines/ZBDirectoryListing.h"
#include "platform/files/FolderStatuses.h"
#include "platform/mdindex/index/MDItem.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class ZBListingBlocks {
public:
    // Entries prepared together: large enough to spread well over helper threads, small enough
    // that a stop or the cap wastes little.
    static constexpr qsizetype kBlockSize = 1024;

    // An entry as the walk takes it.
    struct Entry {
        std::optional<FileStatus> status;   // nothing when gone or not to be examined
        ZBPathCacheRef node;                // its node, when the tree had one but no document then
        ZBDocRef doc;                       // its document, when made or found ahead
        bool docTookStatus = false;         // doc was made ahead and holds the status already
        MDItemRef item;                     // made ahead, when it has no document after all
    };
    // Whether entry i is visible; on the walk's thread, a block ahead of take.
    using LookAhead = std::function<bool(qsizetype i)>;
    // Writes the name and path of the entry called fileSystemName (its bytes, a zero byte after
    // them) into the texts given (which keep their room from block to block); on the walk's thread
    // or on the one that read the entry's status.
    using NameOf = std::function<void(QByteArrayView fileSystemName, QString& name, QString& path)>;
    // The document of an entry with no document yet, prepared from its status; nothing when none
    // is to be made (as for a folder a deep walk goes into). node: the entry's node, when the tree
    // has one. Called on any thread.
    using Prepare = std::function<ZBPreparedDoc(const char* fileSystemName, const QString& name, const QString& path,
                                                const ZBPathCacheRef& node, const FileStatus& status)>;

    // Reads the folder to its end before it returns (the first block begun meanwhile, as above):
    // the entries are then the reader's whole listing. lookAhead(i) is asked once per entry of the
    // listing, in order, a block ahead of take. folderFd is the folder held open, or -1: no status
    // is read then, every status is nothing and nothing is prepared. folder is the folder's node,
    // when documents are to be made ahead.
    ZBListingBlocks(ZBDirectoryReader& reader, int folderFd, FileFields fields, ZBPathCacheRef folder,
                    LookAhead lookAhead, NameOf nameOf, Prepare prepare);
    ZBListingBlocks(const ZBListingBlocks&) = delete;
    ZBListingBlocks& operator=(const ZBListingBlocks&) = delete;

    // Entry i, asked for in the listing's order; null for an invisible entry. The walk may move
    // what it keeps out of it; valid until the next call.
    Entry* take(qsizetype i);

private:
    struct Block {
        qsizetype first = 0;
        qsizetype end = 0;
        qsizetype visible = 0;
        std::vector<const char*> names;
        std::vector<quint32> nameSizes;
        // The visible entries' names, for a block begun while the folder is still read: the
        // listing's room moves as it grows, under the helpers' reads.
        QByteArray ownNames;
        std::vector<qsizetype> visibleEntries;   // of each visible entry, its index in the listing
        // The visible entries' names and paths (the first `visible`), kept from block to block.
        std::vector<QString> texts;
        std::vector<QString> paths;
        std::vector<ZBPathCacheRef> nodes;
        std::vector<char> wanted;        // whether a document is to be prepared
        std::vector<std::optional<FileStatus>> statuses;
        std::vector<ZBPreparedDoc> prepared;
        std::vector<ZBDocRef> docs;
        std::vector<qsizetype> places;   // of each entry, its place among the visible, or -1
        Entry taken;
        // Last, so its reads end before the room they write goes.
        std::optional<FolderStatuses> reading;
    };
    void begin(Block& block, qsizetype first);
    // The visible entries [from, to) of the block, their statuses read: their names, their nodes
    // and the documents to make, made and registered; on the thread that read the statuses.
    void prepareSpan(Block& block, qsizetype from, qsizetype to);
    // The name and path of the block's visible entry at place, into its texts.
    void nameEntry(Block& block, size_t place);
    // Opens the calling thread's heap ahead for its share of the entries from entry from on.
    void openHeapFor(qsizetype from);

    ZBDirectoryReader& _reader;
    const ZBDirectoryEntries& _listing;
    const int _folderFd;
    const FileFields _fields;
    const ZBPathCacheRef _folder;
    const LookAhead _lookAhead;
    const NameOf _nameOf;
    const Prepare _prepare;
    // The listing's entries once the folder is read to its end, -1 until then; read by the helpers,
    // which never look at the listing itself.
    std::atomic<qsizetype> _total{-1};
    Block _blocks[2];
    int _current = 0;
    bool _entered = false;   // whether the current block's reads are finished and the next begun
    // Whether the walk makes the names and looks the nodes up itself, a block at a time (see begin).
    bool _namesOnWalk = false;
    bool _lookUpNodes = false;   // whether the tree knew any of the folder's entries at the start
    quint64 _serial = 0;   // tells this listing from the ones a thread prepared for before
};
