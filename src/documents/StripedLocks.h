#pragma once

// A fixed set of locks shared by object address, so that objects made by the hundred thousand
// (path nodes, documents) cost no lock of their own. Safe only where no code holds two of the
// set's locks at once.

#include <array>
#include <cstddef>
#include <cstdint>

// Which of Count locks guards the object.
template <std::size_t Count>
std::size_t stripeOf(const void* object)
{
    // Objects are at least 16-byte aligned: drop the bits that never differ, fold in higher ones.
    const auto address = reinterpret_cast<std::uintptr_t>(object) >> 4;
    return (address ^ (address >> 8)) % Count;
}

template <typename Mutex, std::size_t Count>
std::array<Mutex, Count>& stripedLocks()
{
    static std::array<Mutex, Count> locks;
    return locks;
}

template <typename Mutex, std::size_t Count>
Mutex& stripedLockFor(const void* object)
{
    return stripedLocks<Mutex, Count>()[stripeOf<Count>(object)];
}
