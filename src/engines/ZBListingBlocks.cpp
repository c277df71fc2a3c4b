#include "engines/ZBListingBlocks.h"

#include "platform/threads/ThreadHeap.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <utility>

ZBListingBlocks::ZBListingBlocks(ZBDirectoryReader& reader, int folderFd, FileFields fields, ZBPathCacheRef folder,
                                 LookAhead lookAhead, NameOf nameOf, Prepare prepare)
    : _reader(reader), _listing(reader.entries()), _folderFd(folderFd), _fields(fields),
      _folder(folderFd >= 0 ? std::move(folder) : nullptr), _lookAhead(std::move(lookAhead)),
      _nameOf(std::move(nameOf)), _prepare(std::move(prepare))
{
    static std::atomic<quint64> sListings{0};
    _serial = sListings.fetch_add(1, std::memory_order_relaxed) + 1;
    // Where the tree knows most of the entries, the helpers have little to do beside the status
    // calls, and a listing waits for those: the look-ups, which took a tenth of the helpers' time,
    // are the walk's, which has time to spare. Where it knows few, the walk would make a text of
    // every name in fresh memory, kept by the entry's new item: they are the helpers'.
    const qsizetype known = _folder ? _folder->childCount() : 0;
    // Whether the tree knows most of the entries hangs on their count: a folder it knows as many
    // entries of as half its first block holds is read whole first. One it knows fewer of (a first
    // listing knows none) is judged so whatever follows, and the rest of it is read while the
    // helpers take its first block, which otherwise waited for the whole folder to be read.
    _reader.readUntil(kBlockSize);
    if (known * 2 >= qsizetype(_listing.entries.size()))
        _reader.readAll();
    _namesOnWalk = _folder && known * 2 >= qsizetype(_listing.entries.size());
    // A folder the tree knows no entry of (a first listing) has none to look up: each look-up
    // would pass the nodes filed meanwhile by this very listing. One filed meanwhile by another
    // listing of the folder is found as the documents are registered.
    _lookUpNodes = known > 0;
    begin(_blocks[0], 0);
    _reader.readAll();
    _total.store(qsizetype(_listing.entries.size()), std::memory_order_release);
}

void ZBListingBlocks::begin(Block& block, qsizetype first)
{
    block.reading.reset();
    _reader.readUntil(first + kBlockSize);
    const auto count = qsizetype(_listing.entries.size());
    block.first = first;
    block.end = std::min(first + kBlockSize, count);
    // A block begun while the folder is still read takes a copy of its entries' names, which lie
    // together in the listing.
    const char* names = _listing.names.constData();
    quint32 namesFrom = 0;
    block.ownNames.resize(0);
    if (!_reader.done() && block.end > block.first) {
        namesFrom = _listing.entries[size_t(block.first)].offset;
        const ZBDirectoryEntries::Entry& last = _listing.entries[size_t(block.end - 1)];
        block.ownNames.append(names + namesFrom, qsizetype(last.offset + last.size + 1 - namesFrom));
        names = block.ownNames.constData();
    }
    block.names.clear();
    block.nameSizes.clear();
    block.visibleEntries.clear();
    block.places.clear();
    // Judged before the status is read: an invisible entry costs no call. Unless the tree knows
    // most of the folder (see the constructor), only the judging is the walk's: the names, the
    // nodes and the documents are made beside the statuses, on the threads that read them, so the
    // helpers are not kept waiting for the block ahead.
    qsizetype visible = 0;
    for (qsizetype i = block.first; i < block.end; ++i) {
        if (!_lookAhead(i)) {
            block.places.push_back(-1);
            continue;
        }
        block.places.push_back(visible++);
        const ZBDirectoryEntries::Entry& entry = _listing.entries[size_t(i)];
        block.names.push_back(names + (entry.offset - namesFrom));
        block.nameSizes.push_back(entry.size);
        block.visibleEntries.push_back(i);
    }
    block.visible = visible;
    const auto seen = size_t(visible);
    if (block.texts.size() < seen) {
        block.texts.resize(seen);
        block.paths.resize(seen);
    }
    block.statuses.assign(seen, std::nullopt);
    block.nodes.assign(seen, nullptr);
    block.wanted.assign(seen, 0);
    block.prepared.clear();
    block.prepared.resize(seen);
    block.docs.assign(seen, nullptr);
    if (_namesOnWalk) {
        for (size_t place = 0; place < seen; ++place)
            nameEntry(block, place);
        ZBPathCache::findChildren(*_folder, std::span(block.texts.data(), seen), block.nodes);
    }
    if (_folderFd < 0 || seen == 0)
        return;
    FolderStatuses::Then then;
    if (_folder)
        then = [&block, this](qsizetype from, qsizetype to) { prepareSpan(block, from, to); };
    block.reading.emplace(_folderFd, block.names, _fields, block.statuses, FileLinks::NotFollowed,
                          FileFreshness::AsStat, std::move(then));
}

void ZBListingBlocks::prepareSpan(Block& block, qsizetype from, qsizetype to)
{
    const auto begin = size_t(from);
    const auto end = size_t(to);
    if (!_namesOnWalk) {
        for (size_t place = begin; place < end; ++place)
            nameEntry(block, place);
        // The span's nodes under one hold of the folder's lock: those holding a document need
        // nothing made.
        if (_lookUpNodes)
            ZBPathCache::findChildren(*_folder, std::span(block.texts.data() + begin, end - begin),
                                      std::span(block.nodes.data() + begin, end - begin));
    }
    for (size_t place = begin; place < end; ++place) {
        const ZBPathCacheRef& node = block.nodes[place];
        block.wanted[place] = !node || !node->delegate();
        const std::optional<FileStatus>& status = block.statuses[place];
        if (!block.wanted[place] || !status)
            continue;
        openHeapFor(block.first);
        block.prepared[place] = _prepare(block.names[place], block.texts[place], block.paths[place],
                                         block.nodes[place], *status);
    }
    // Filed here too, a span at a time, rather than a block at a time by the walk: the threads
    // take turns at the folder's and the registry's locks while the others read and make, where
    // the walk spent a third of a first listing filing with every helper waiting on it. Until the
    // folder is read to its end, only the rest of the block is known to follow.
    const qsizetype total = _total.load(std::memory_order_acquire);
    const qsizetype last = block.visibleEntries[end - 1];
    ZBDocCache::registerPreparedDocs(_folder, std::span(block.prepared.data() + begin, end - begin),
                                     std::span(block.docs.data() + begin, end - begin),
                                     (total >= 0 ? total : block.end) - last - 1);
    // An entry known already gets its document here, and the nodes are let go here, on the thread
    // that took or made them: taken and let go by different threads, each count was a line
    // passed between processors. The tree and the documents hold the nodes made.
    for (size_t place = begin; place < end; ++place) {
        block.prepared[place].node = nullptr;
        if (block.wanted[place])
            continue;
        block.docs[place] = block.nodes[place]->document();
        block.nodes[place] = nullptr;
    }
}

void ZBListingBlocks::nameEntry(Block& block, size_t place)
{
    _nameOf(QByteArrayView(block.names[place], qsizetype(block.nameSizes[place])), block.texts[place],
            block.paths[place]);
}

void ZBListingBlocks::openHeapFor(qsizetype from)
{
    // This thread's first entry of the listing with no document yet: the rest of a new folder's
    // entries will each take an item, a node, a document and their names, this thread's share of
    // them made here, in a heap that otherwise grows a page at a time. Each page was a fault of its
    // own, the largest cost of a first listing; the helpers' heaps, opened once as they start,
    // were outgrown by the listings after the first few. A share of half a huge page or more is
    // opened as whole huge pages (the heap opens none of a part of one): a folder of 10,000
    // entries gives each of six threads some 1.7 MB, which, left to grow, took a fifth of a
    // first listing's CPU in faults and heap growth. A small folder grows the heaps as it goes:
    // opened ahead, each would hold a huge page for a few kilobytes.
    thread_local quint64 tOpenedFor = 0;
    if (tOpenedFor == _serial)
        return;
    // A share is known once the folder is read to its end: until then (the first block of a first
    // listing) the heap grows as it goes, and is opened at the thread's next document after.
    const qsizetype total = _total.load(std::memory_order_acquire);
    if (total < 0)
        return;
    tOpenedFor = _serial;
    constexpr std::size_t kBytesPerNewEntry = 1024;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    constexpr std::size_t kLeastWorthOpening = kHugePage / 2;
    const std::size_t threads = std::size_t(ParallelFor::helperLimit()) + 1;
    const std::size_t bytes = std::size_t(total - from) * kBytesPerNewEntry / threads;
    if (bytes >= kLeastWorthOpening)
        ThreadHeap::reserve((bytes + kHugePage - 1) / kHugePage * kHugePage);
}

ZBListingBlocks::Entry* ZBListingBlocks::take(qsizetype i)
{
    if (i >= _blocks[_current].end) {
        _current = 1 - _current;
        _entered = false;
    }
    Block& block = _blocks[_current];
    // The next block's reads begin as this one is entered, before this one's are finished: the
    // helpers move on to it as soon as this one's are all taken, so they always have the block
    // ahead of the walk and never wait for the walk's look ahead.
    if (!_entered) {
        _entered = true;
        if (block.end < qsizetype(_listing.entries.size()))
            begin(_blocks[1 - _current], block.end);
        if (block.reading) {
            block.reading->finish();
            block.reading.reset();
        }
    }
    const qsizetype place = block.places[size_t(i - block.first)];
    if (place < 0)
        return nullptr;
    const auto at = size_t(place);
    Entry& taken = block.taken;
    ZBPreparedDoc& prepared = block.prepared[at];
    taken.status = std::move(block.statuses[at]);
    taken.node = std::move(block.nodes[at]);
    taken.doc = std::move(block.docs[at]);
    taken.docTookStatus = prepared.registered;
    // A document prepared but not registered (its folder was cut) leaves its item to the walk.
    taken.item = prepared.doc ? prepared.doc->mdItem() : nullptr;
    prepared = {};
    return &taken;
}
