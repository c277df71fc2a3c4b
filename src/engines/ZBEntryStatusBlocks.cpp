#include "engines/ZBEntryStatusBlocks.h"

#include <algorithm>
#include <utility>

ZBEntryStatusBlocks::ZBEntryStatusBlocks(const ZBDirectoryEntries& listing, int folderFd, FileFields fields,
                                         std::function<bool(qsizetype)> isVisible)
    : _listing(listing), _folderFd(folderFd), _fields(fields), _isVisible(std::move(isVisible))
{
    begin(_blocks[0], 0);
}

void ZBEntryStatusBlocks::begin(Block& block, qsizetype first)
{
    block.reading.reset();
    const auto count = qsizetype(_listing.entries.size());
    block.first = first;
    block.end = std::min(first + kBlockSize, count);
    block.names.clear();
    block.places.clear();
    // Judged before the status is read: an invisible entry costs no call.
    for (qsizetype i = block.first; i < block.end; ++i) {
        if (!_isVisible(i)) {
            block.places.push_back(-1);
            continue;
        }
        block.places.push_back(qsizetype(block.names.size()));
        block.names.push_back(_listing.name(_listing.entries[size_t(i)]));
    }
    block.statuses.assign(block.names.size(), std::nullopt);
    if (_folderFd >= 0 && !block.names.empty())
        block.reading.emplace(_folderFd, block.names, _fields, block.statuses);
}

const std::optional<FileStatus>* ZBEntryStatusBlocks::statusOf(qsizetype i)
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
    return place < 0 ? nullptr : &block.statuses[size_t(place)];
}
