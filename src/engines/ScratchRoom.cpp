#include "engines/ScratchRoom.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// Room from here on is kept: the heap hands out room this large mapped afresh.
constexpr std::size_t kKeptFrom = std::size_t(256) << 10;

struct KeptBlocks {
    std::mutex lock;
    std::array<ScratchRoom::Block, 2> blocks;   // guarded by lock; an empty one has no bytes
};

// Made once and never destroyed, so no pass on a worker thread races its destruction at exit.
KeptBlocks& kept()
{
    static KeptBlocks* const blocks = new KeptBlocks;
    return *blocks;
}

// The smallest kept block that holds bytes, taken out; an empty block when none does.
ScratchRoom::Block takeKept(std::size_t bytes)
{
    KeptBlocks& all = kept();
    const std::lock_guard<std::mutex> guard(all.lock);
    ScratchRoom::Block* best = nullptr;
    for (ScratchRoom::Block& block : all.blocks) {
        if (block.bytes && block.size >= bytes && (!best || block.size < best->size))
            best = &block;
    }
    return best ? std::exchange(*best, {}) : ScratchRoom::Block();
}

// Kept in place of an empty or smaller block; the one left out is freed outside the lock.
void keep(ScratchRoom::Block block)
{
    KeptBlocks& all = kept();
    const std::lock_guard<std::mutex> guard(all.lock);
    ScratchRoom::Block* smallest = &all.blocks[0];
    for (ScratchRoom::Block& candidate : all.blocks) {
        if (!candidate.bytes || candidate.size < smallest->size)
            smallest = &candidate;
        if (!candidate.bytes)
            break;
    }
    if (!smallest->bytes || smallest->size < block.size)
        std::swap(*smallest, block);
    // block (the smaller) is freed after the lock is let go, as the guard goes first.
}

} // namespace

ScratchRoom::ScratchRoom(std::size_t bytes)
{
    if (bytes >= kKeptFrom)
        _block = takeKept(bytes);
    if (!_block.bytes)
        _block = {std::make_unique_for_overwrite<std::byte[]>(bytes), bytes};
}

ScratchRoom::~ScratchRoom()
{
    if (_block.size >= kKeptFrom)
        keep(std::move(_block));
}

void* ScratchRoom::takeBytes(std::size_t bytes, std::size_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(_block.bytes.get()) + _taken;
    const std::size_t skipped = (alignment - address % alignment) % alignment;
    assert(_taken + skipped + bytes <= _block.size && "the room was made for all that is taken from it");
    _taken += skipped + bytes;
    return _block.bytes.get() + (_taken - bytes);
}
