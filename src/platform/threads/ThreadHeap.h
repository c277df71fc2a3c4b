#pragma once

// Room in the calling thread's own malloc heap made ahead of a burst of allocations. glibc grows
// the heap of a thread other than the main one a page or two at a time, each step an mprotect, and
// every mprotect of a process whose threads run on other cores flushes their TLBs: the thread that
// builds the index table made some 1,500 of them in a first index of 100,000 files. Made ahead, the
// heap grows in steps of nearly the size malloc would map instead, and the room is freed at once:
// the heap keeps it writable but not resident, so memory held does not change.

#include <cstddef>

namespace ThreadHeap {

void reserve(std::size_t bytes);

} // namespace ThreadHeap
