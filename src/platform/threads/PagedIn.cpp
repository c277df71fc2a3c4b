#include "platform/threads/PagedIn.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace PagedIn {

void forWriting(const void* start, std::size_t bytes)
{
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + pageSize - 1) & ~(pageSize - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(pageSize - 1);
    // Only advice: refused (an old kernel, memory that cannot be written), the pages fault in as usual.
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

} // namespace PagedIn
