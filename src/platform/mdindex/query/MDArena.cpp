#include "platform/mdindex/query/MDArena.h"

#include "platform/threads/HugePages.h"

#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kRegionBytes = HugePages::kBytes;   // one huge page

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
    // Aligned to its size, so its start is found from any record in it.
    return new (HugePages::map(kRegionBytes)) Region;
}

void drop(Region* region)
{
    if (region->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        region->~Region();
        HugePages::unmap(region, kRegionBytes);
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
