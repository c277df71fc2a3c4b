#pragma once

// Memory about to be written, made resident and writable ahead with one call to the kernel
// rather than a fault per 4 KB page as it is first written: on a virtual machine each fault costs
// tens of microseconds. Only the whole pages inside the range are touched, and nothing in them is
// written or changed: it is for room a caller owns and is about to fill (a list's reserved
// capacity). On a kernel without the call (before Linux 5.14) nothing happens, and the pages fault
// in as they are written. Any thread; threads may page in parts of one block side by side.

#include <cstddef>

void pageInAhead(const void* start, std::size_t bytes);
