#pragma once

// The locks of the path tree's nodes, shared by address. No code holds two node locks at once.

#include "documents/StripedLocks.h"
#include "platform/threads/SpinLock.h"

#include <mutex>

namespace ZBPathCacheLocks {

inline std::mutex& lockFor(const void* node)
{
    return stripedLockFor<std::mutex, 256>(node);
}

// Guards a node's parent link and nothing else, so it can be taken with any other lock held. A
// node has no padding to hold a lock of its own, and a walk up the tree takes one at every step:
// each of the set on a cache line of its own, so walks on other threads share none.
struct alignas(64) ParentLinkLock : SpinLock {};

inline ParentLinkLock& parentLinkLockFor(const void* node)
{
    return stripedLockFor<ParentLinkLock, 256>(node);
}

} // namespace ZBPathCacheLocks
