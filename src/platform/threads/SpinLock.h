#pragma once

// A lock of one byte for a few instructions with nothing called under it, such as copying or
// swapping a shared pointer: an object made by the hundred thousand holds one in its padding where
// a std::mutex would cost 40 bytes. std::atomic<std::shared_ptr> would do the same job, but the
// standard library here ends its load with a relaxed unlock, so a reader's copy is not ordered
// before the next store and the pair races (the sanitizer reports it, and a weakly ordered CPU
// may pair the new pointer with the old count). Acquire on lock and release on unlock order them.
//
// A waiter yields its core instead of spinning on it: the holder may have been preempted.

#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock() noexcept
    {
        while (_held.exchange(true, std::memory_order_acquire)) {
            while (_held.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() noexcept { _held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> _held{false};
};
