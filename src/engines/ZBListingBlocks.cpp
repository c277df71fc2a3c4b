#include "engines/ZBListingBlocks.h"

#include "platform/threads/ThreadHeap.h"

#include <algorithm>
#include <utility>

ZBListingBlocks::ZBListingBlocks(const ZBDirectoryEntries& listing, int folderFd, FileFields fields,
                                 LookAhead lookAhead, MakeItem makeItem)
    : _listing(listing), _folderFd(folderFd), _fields(fields), _lookAhead(std::move(lookAhead)),
      _makeItem(std::move(makeItem))
{
    begin(_blocks[0], 0);
}

void ZBListingBlocks::begin(Block& block, qsizetype first)
{
    block.reading.reset();
    const auto count = qsizetype(_listing.entries.size());
    block.first = first;
    block.end = std::min(first + kBlockSize, count);
    block.names.clear();
    block.aheads.clear();
    block.places.clear();
    // Judged before the status is read: an invisible entry costs no call.
    for (qsizetype i = block.first; i < block.end; ++i) {
        Ahead ahead = _lookAhead(i);
        if (ahead.wantsItem && !_heapOpened)
            openHeapFor(count - i);
        if (!ahead.visible) {
            block.places.push_back(-1);
            continue;
        }
        block.places.push_back(qsizetype(block.names.size()));
        block.names.push_back(_listing.name(_listing.entries[size_t(i)]));
        block.aheads.push_back(std::move(ahead));
    }
    block.statuses.assign(block.names.size(), std::nullopt);
    block.items.assign(block.names.size(), nullptr);
    if (_folderFd < 0 || block.names.empty())
        return;
    block.reading.emplace(_folderFd, block.names, _fields, block.statuses, FileLinks::NotFollowed,
                          FileFreshness::AsStat, [&block, this](qsizetype place) {
                              const Ahead& ahead = block.aheads[size_t(place)];
                              const std::optional<FileStatus>& status = block.statuses[size_t(place)];
                              if (ahead.wantsItem && status)
                                  block.items[size_t(place)] = _makeItem(block.names[size_t(place)], ahead, *status);
                          });
}

void ZBListingBlocks::openHeapFor(qsizetype newEntries)
{
    // The first entry with no document yet: the rest of a new folder's entries will each take a
    // node, a document and their names on this thread, in a heap that otherwise grows a page at a
    // time. Each page was a fault of its own, the largest cost of a first listing on the walk's
    // thread: making nodes and documents took twice as long as with the room opened ahead. A small
    // folder grows its heap as it goes: opened ahead, it would hold a huge page for a few kilobytes.
    _heapOpened = true;
    constexpr std::size_t kBytesPerNewEntry = 1024;
    constexpr std::size_t kLeastWorthOpening = std::size_t(2) << 20;
    const std::size_t bytes = std::size_t(newEntries) * kBytesPerNewEntry;
    if (bytes >= kLeastWorthOpening)
        ThreadHeap::reserve(bytes);
}

ZBListingBlocks::Entry* ZBListingBlocks::take(qsizetype i)
{
    if (i >= _blocks[_current].end) {
        _current = 1 - _current;
        _entered = false;
    }
    Block& block = _blocks[_current];
    // The block's reads were begun a block ago; the next block's begin as this one is entered,
    // so the helpers always have the block ahead of the walk.
    if (!_entered) {
        _entered = true;
        if (block.reading) {
            block.reading->finish();
            block.reading.reset();
        }
        if (block.end < qsizetype(_listing.entries.size()))
            begin(_blocks[1 - _current], block.end);
    }
    const qsizetype place = block.places[size_t(i - block.first)];
    if (place < 0)
        return nullptr;
    block.taken.status = std::move(block.statuses[size_t(place)]);
    block.taken.ahead = std::move(block.aheads[size_t(place)]);
    block.taken.item = std::move(block.items[size_t(place)]);
    return &block.taken;
}
