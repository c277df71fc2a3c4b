#pragma once

// The locks of the path tree's nodes, shared by address. No code holds two node locks at once.

#include "documents/StripedLocks.h"

#include <mutex>

namespace ZBPathCacheLocks {

inline std::mutex& lockFor(const void* node)
{
    return stripedLockFor<std::mutex, 256>(node);
}

} // namespace ZBPathCacheLocks
