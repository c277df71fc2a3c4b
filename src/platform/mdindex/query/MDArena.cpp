#include "platform/mdindex/query/MDArena.h"

#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t kRegionBytes = 2 * 1024 * 1024;   // one huge page

// At the start of every region. live counts the records not yet freed, plus one while a thread
// still takes from the region.
struct alignas(16) Region {
    std::atomic<size_t> live{1};
};

Region* regionOf(void* record)
{
    return reinterpret_cast<Region*>(reinterpret_cast<uintptr_t>(record) & ~uintptr_t(kRegionBytes - 1));
}

Region* mapRegion()
{
    // Twice the size, then trimmed, so the region starts on a huge page boundary: its start is
    // then found from any record in it.
    const size_t mapped = 2 * kRegionBytes;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + kRegionBytes - 1) & ~uintptr_t(kRegionBytes - 1);
    if (aligned > start)
        munmap(memory, aligned - start);
    if (const uintptr_t end = aligned + kRegionBytes; end < start + mapped)
        munmap(reinterpret_cast<void*>(end), start + mapped - end);
    // Only advice: without huge pages the region is paged in as any memory.
    madvise(reinterpret_cast<void*>(aligned), kRegionBytes, MADV_HUGEPAGE);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker scans only the heap, stacks and globals: texts held by records here would
    // look unreferenced while the index that owns the records is alive.
    __lsan_register_root_region(reinterpret_cast<void*>(aligned), kRegionBytes);
#endif
    return new (reinterpret_cast<void*>(aligned)) Region;
}

void drop(Region* region)
{
    if (region->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        region->~Region();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_unregister_root_region(region, kRegionBytes);
#endif
        munmap(region, kRegionBytes);
    }
}

// The region the thread takes from, and where its free room starts.
struct Cursor {
    Region* region = nullptr;
    size_t used = 0;
    ~Cursor()
    {
        if (!region)
            return;
        // No thread takes from the rest of the region any more: its pages go back now rather
        // than when the region's last record is freed, which may be never.
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t kept = (used + page - 1) & ~(page - 1);
        if (kept < kRegionBytes)
            madvise(reinterpret_cast<char*>(region) + kept, kRegionBytes - kept, MADV_DONTNEED);
        drop(region);
    }
};

thread_local Cursor tCursor;
thread_local int tScopes = 0;

} // namespace

namespace MDArena {

void* allocate(size_t bytes)
{
    bytes = (bytes + 15) & ~size_t(15);
    Cursor& cursor = tCursor;
    if (!cursor.region || kRegionBytes - cursor.used < bytes) {
        Region* fresh = mapRegion();
        if (cursor.region)
            drop(cursor.region);
        cursor.region = fresh;
        cursor.used = sizeof(Region);
    }
    cursor.region->live.fetch_add(1, std::memory_order_relaxed);
    void* record = reinterpret_cast<char*>(cursor.region) + cursor.used;
    cursor.used += bytes;
    return record;
}

void release(void* record)
{
    drop(regionOf(record));
}

Scope::Scope()
{
    ++tScopes;
}

Scope::~Scope()
{
    --tScopes;
}

Suspension::Suspension()
    : _scopes(tScopes)
{
    tScopes = 0;
}

Suspension::~Suspension()
{
    tScopes = _scopes;
}

bool enabled()
{
    return tScopes > 0;
}

} // namespace MDArena
