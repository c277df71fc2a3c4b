#include "platform/threads/ThreadHeap.h"

#include "platform/threads/Sanitizers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char permissions[5] = {};
    bool anonymous = false;
};

// One line of /proc/self/maps: "start-end perms offset dev inode [path]".
bool parseMapping(const char* line, Mapping& mapping)
{
    unsigned long start = 0, end = 0, offset = 0, inode = 0;
    char permissions[5] = {};
    char device[16] = {};
    int consumed = 0;
    if (std::sscanf(line, "%lx-%lx %4s %lx %15s %lu%n", &start, &end, permissions, &offset, device, &inode, &consumed) < 6)
        return false;
    const char* rest = line + consumed;
    while (*rest == ' ')
        ++rest;
    mapping.start = start;
    mapping.end = end;
    std::memcpy(mapping.permissions, permissions, sizeof permissions);
    mapping.anonymous = inode == 0 && (*rest == '\n' || *rest == 0);
    return true;
}

// The mapping that holds address and the one after it, read from the kernel's list.
bool mappingsAround(std::uintptr_t address, Mapping& holding, Mapping& next)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.insert(text.end(), buffer, buffer + got);
    }
    ::close(fd);
    text.push_back(0);
    bool found = false;
    for (const char* line = text.data(); *line;) {
        Mapping mapping;
        if (parseMapping(line, mapping)) {
            if (found) {
                next = mapping;
                return true;
            }
            if (mapping.start <= address && address < mapping.end) {
                holding = mapping;
                found = true;
            }
        }
        const char* end = std::strchr(line, '\n');
        if (!end)
            break;
        line = end + 1;
    }
    return false;
}

// glibc keeps a thread's heap in a mapping it reserved inaccessible and opens page by page as the
// heap grows. Opened ahead here, and marked for huge pages, the heap's new room is faulted in two
// megabytes at a time instead of four kilobytes: on a virtual machine every fault costs tens of
// microseconds whatever its size. glibc's own opening of a page it finds open changes nothing.
bool openAhead(std::size_t bytes, ThreadHeap::FirstPages firstPages)
{
    // A sanitizer's allocator lays its memory out otherwise: what lies after its blocks is its own
    // reserved room, not a heap's.
    if (kUnderSanitizer)
        return false;
    void* probe = std::malloc(1);
    if (!probe)
        return false;
    Mapping heap, reserved;
    const bool found = mappingsAround(reinterpret_cast<std::uintptr_t>(probe), heap, reserved);
    std::free(probe);
    // Only the inaccessible room right after the heap's writable part, which starts on a huge page
    // as glibc aligns its heaps: anything else (the main heap, which grows by brk, or another
    // allocator's layout) is left as it is.
    if (!found || heap.start % kHugePage != 0 || std::strcmp(heap.permissions, "rw-p") != 0 || !heap.anonymous
        || std::strcmp(reserved.permissions, "---p") != 0 || !reserved.anonymous || reserved.start != heap.end)
        return false;
    const std::size_t length = std::min<std::size_t>(bytes, reserved.end - reserved.start) & ~(kHugePage - 1);
    if (length == 0)
        return false;
    if (::mprotect(reinterpret_cast<void*>(reserved.start), length, PROT_READ | PROT_WRITE) != 0)
        return false;
    // Only advice: without transparent huge pages the room is paged in as any memory.
    ::madvise(reinterpret_cast<void*>(heap.start), reserved.start + length - heap.start, MADV_HUGEPAGE);
    // A heap just begun holds a few small pages in its first huge page, which keep it to small
    // pages (until the kernel's background pass may gather them). Paged in now by one call (Linux
    // 5.14 on; older kernels leave them to be faulted in), they cost a tenth of a fault each. Not
    // gathered into a huge page here: that first drains the kernel's page lists on every core,
    // waiting for each, and stalled the thread up to half a second on a busy machine. A heap that
    // had grown further (an arena a thread that ended left behind) may hold little of what it once
    // opened: paged in, all of that would be resident again.
    if (firstPages == ThreadHeap::FirstPages::PagedIn && heap.end - heap.start <= kHugePage
        && heap.start + kHugePage <= reserved.start + length)
        ::madvise(reinterpret_cast<void*>(heap.start), kHugePage, MADV_POPULATE_WRITE);
    return true;
}

} // namespace

namespace ThreadHeap {

Made reserve(std::size_t bytes, FirstPages firstPages)
{
    if (openAhead(bytes, firstPages))
        return Made::OpenedAhead;
    // Below the 128 KB from which malloc maps a block of its own rather than taking heap room.
    constexpr std::size_t kStep = 120 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kStep + 1);
    for (std::size_t made = 0; made < bytes; made += kStep)
        blocks.push_back(std::malloc(kStep));
    // Freed, the blocks join the heap's free top; the heap gives the pages back but stays writable.
    for (void* block : blocks)
        std::free(block);
    return Made::ByAllocating;
}

} // namespace ThreadHeap
