#pragma once

// The documents' own locks: recursive (a palette update may run inside a drop of the facts),
// shared by address. No code holds two documents' locks at once.

#include "documents/StripedLocks.h"

#include <mutex>

class ZBDoc;

namespace ZBDocLocks {

inline std::recursive_mutex& lockFor(const ZBDoc* doc)
{
    return stripedLockFor<std::recursive_mutex, 64>(doc);
}

} // namespace ZBDocLocks
