#pragma once

// Room in the calling thread's own malloc heap made ahead of a burst of allocations. glibc grows
// the heap of a thread other than the main one a page or two at a time, each step an mprotect
// that flushes the TLBs of the process's other cores, and each new 4 KB page a fault of its own,
// which on a virtual machine costs tens of microseconds: the thread that builds the index table
// took some 3,500 of them in a first index of 100,000 files. Made ahead, the room is writable at
// once and backed by huge pages as it is first used (where the kernel offers them), so it is
// faulted in two megabytes at a time; nothing of it is resident before it is used, but a heap
// that uses any of a huge page holds all of it. Where the heap is not glibc's usual one, the
// room is made by allocating and freeing blocks, which spares the mprotects only.

#include <cstddef>

namespace ThreadHeap {

enum class Made {
    OpenedAhead,    // in glibc's own heap of the thread, huge pages and all
    ByAllocating,   // blocks allocated and freed: another allocator, a sanitizer's, or glibc's main heap
};

// What becomes of the first huge page of a heap just begun, which holds a few small pages already
// and so stays in small pages.
enum class FirstPages {
    // Paged in at once, all 2 MB resident: a fault for the lot rather than one per 4 KB. Nothing
    // waits for other cores, so the thread is not held up however busy the machine is.
    PagedIn,
    // Left to be faulted in as it is used: a fault per 4 KB, only what is used resident.
    LeftSmall,
};

// How the room was made: glibc's heap of a thread other than the main one is always opened ahead
// (under no sanitizer), so ByAllocating there means glibc laid its heap out anew.
Made reserve(std::size_t bytes, FirstPages firstPages = FirstPages::PagedIn);

} // namespace ThreadHeap
