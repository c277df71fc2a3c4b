#pragma once

// Memory about to be written whole, paged in by one call rather than a fault per 4 KB page as it
// is first written: on a virtual machine each fault costs some ten microseconds, so an array of a
// few megabytes filled at once (a query's hundred thousand results) spent more time faulting than
// filling. Only whole pages inside the range are paged in, and nothing in them is written or
// changed, so it also serves room a caller owns and is about to fill (a list's reserved capacity).
// A kernel before Linux 5.14 leaves them to be faulted in as before. Any thread; threads may page
// in parts of one block side by side.

#include <cstddef>

namespace PagedIn {

void forWriting(const void* start, std::size_t bytes);

} // namespace PagedIn
