#pragma once

// Memory mapped whole from the kernel and advised to be backed by huge pages: zeroed, starting on
// a huge-page boundary, its length whole huge pages. Touched, each 2 MB is faulted in at once,
// where ordinary memory takes a fault per 4 KB; on a virtual machine a fault costs some ten
// microseconds, so a table or a run of records that large grows at a thirtieth of the cost. Only
// advice: without huge pages the room is paged in as any memory. A huge page that is touched at
// all is resident whole, so this is for room that fills, not for small or sparse things.
//
// Under the address sanitizer the room is scanned for pointers to the heap by the leak checker,
// as the heap is. Any thread.

#include <cstddef>

namespace HugePages {

inline constexpr std::size_t kBytes = std::size_t(2) << 20;

// bytes rounded up to whole huge pages.
constexpr std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + kBytes - 1) & ~(kBytes - 1);
}

// Zeroed room of roundedUp(bytes); throws std::bad_alloc when the kernel gives none.
void* map(std::size_t bytes);
// Gives back what map(bytes) gave, bytes as given to it.
void unmap(void* start, std::size_t bytes);

} // namespace HugePages
