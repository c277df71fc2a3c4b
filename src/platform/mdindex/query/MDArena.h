#pragma once

// Memory for the many small records a store load makes at once (items, their value tables and
// texts), taken front to back from 2 MB regions that the kernel is asked to back with huge
// pages: a hundred thousand items then cost a few dozen page faults rather than one per 4 KB
// touched, which on a virtual machine is most of what a load costs. Nothing is kept per record
// beyond its bytes. A region goes back to the kernel once every record taken from it is freed;
// a record freed earlier leaves its room unused until then, so only records that mostly live as
// long as the index (those a load makes) are worth taking here.
//
// A thread takes from its own region (no lock); records may be freed on any thread.

#include <cstddef>
#include <new>

namespace MDArena {

// The largest record taken here; the records of a load are a few hundred bytes.
constexpr size_t kLargest = 16 * 1024;

// Room for bytes (at most kLargest), aligned to 16; throws std::bad_alloc when the kernel gives
// no memory.
void* allocate(size_t bytes);
// Gives back a record taken by allocate().
void release(void* record);

// While one lives on a thread, the value tables and texts made there come from the arena (see
// enabled()); scopes nest.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
// While one lives on a thread, nothing made there comes from the arena, even inside a Scope: for
// records kept for good (interned texts), which would keep their region from ever going back.
class Suspension {
public:
    Suspension();
    ~Suspension();
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

private:
    int _scopes;
};
// Whether the calling thread is inside a Scope and no Suspension.
bool enabled();

// For std::allocate_shared: the object and its reference counts in one record of the arena.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        static_assert(alignof(T) <= 16);
        if (count * sizeof(T) > kLargest)
            throw std::bad_alloc();
        return static_cast<T*>(MDArena::allocate(count * sizeof(T)));
    }
    void deallocate(T* record, size_t) noexcept { release(record); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace MDArena
