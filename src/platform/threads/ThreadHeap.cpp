#include "platform/threads/ThreadHeap.h"

#include <cstdlib>
#include <vector>

namespace ThreadHeap {

void reserve(std::size_t bytes)
{
    // Below the 128 KB from which malloc maps a block of its own rather than taking heap room.
    constexpr std::size_t kStep = 120 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kStep + 1);
    for (std::size_t made = 0; made < bytes; made += kStep)
        blocks.push_back(std::malloc(kStep));
    // Freed, the blocks join the heap's free top; the heap gives the pages back but stays writable.
    for (void* block : blocks)
        std::free(block);
}

} // namespace ThreadHeap
