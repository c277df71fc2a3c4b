#pragma once

// The documents' own locks: recursive (a palette update may run inside a drop of the facts),
// shared by address. No code holds two documents' locks at once.

#include "documents/StripedLocks.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ZBDoc;

namespace ZBDocLocks {

inline constexpr std::size_t kCount = 64;

inline std::recursive_mutex& lockFor(const ZBDoc* doc)
{
    return stripedLockFor<std::recursive_mutex, kCount>(doc);
}

// Runs visit(i) for each document docs[i] with its lock held, each lock taken once for all the
// documents that share it: a pass over thousands of results takes a few dozen holds, not one per
// result. The documents are visited lock by lock, in their order within each; visit must take no
// document's lock (nor anything that waits for one). ahead(i) runs, under the same hold, for a
// document a few visits before visit(i), to start loading what visit will read beyond it.
inline void nothingAhead(std::size_t) {}
template <typename Docs, typename Visit, typename Ahead = decltype(&nothingAhead)>
void visitUnderTheirLocks(const Docs& docs, Visit&& visit, Ahead ahead = &nothingAhead)
{
    const std::size_t count = std::size_t(docs.size());
    std::vector<std::uint8_t> stripes(count);
    std::array<std::uint32_t, kCount + 1> starts{};
    for (std::size_t i = 0; i < count; ++i) {
        stripes[i] = std::uint8_t(stripeOf<kCount>(&*docs[i]));
        ++starts[stripes[i] + 1];
    }
    for (std::size_t s = 0; s < kCount; ++s)
        starts[s + 1] += starts[s];
    std::vector<std::uint32_t> order(count);
    std::array<std::uint32_t, kCount + 1> next = starts;
    for (std::size_t i = 0; i < count; ++i)
        order[next[stripes[i]]++] = std::uint32_t(i);
    // The documents of a lock lie anywhere in memory: each is asked for a few visits ahead, and
    // what it points to (ahead) half as far, once it has come.
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kPointedAhead = kAhead / 2;
    for (std::size_t k = 0; k < count && k < kAhead; ++k)
        docs[order[k]]->prefetch();
    for (std::size_t s = 0; s < kCount; ++s) {
        const std::size_t end = starts[s + 1];
        if (starts[s] == end)
            continue;
        const std::lock_guard guard(stripedLocks<std::recursive_mutex, kCount>()[s]);
        for (std::size_t k = starts[s]; k < end && k < starts[s] + kPointedAhead; ++k)
            ahead(std::size_t(order[k]));
        for (std::size_t k = starts[s]; k < end; ++k) {
            if (k + kAhead < count)
                docs[order[k + kAhead]]->prefetch();
            if (k + kPointedAhead < end)
                ahead(std::size_t(order[k + kPointedAhead]));
            visit(std::size_t(order[k]));
        }
    }
}

} // namespace ZBDocLocks
