#pragma once

// Process-wide state that every worker thread obeys: the shut-down flag and the count of running
// counted workers.

#include <atomic>
#include <cstdint>

// Set once, as the first step of the query server's shut-down (or, where that never ran, when the
// application object goes), and never cleared. Long worker
// loops read it at their checks and stop early; a reader may see it one check late.
inline std::atomic<bool> gIsTerminating{false};

// Running counted worker threads. The shut-down waits for it to fall to 0. Change it only through
// ThreadCountGuard, so every way out of a worker's body gives its count back.
inline std::atomic<int32_t> gThreadCount{0};

// Counts the current worker in gThreadCount for the guard's lifetime.
class ThreadCountGuard {
public:
    ThreadCountGuard() { gThreadCount.fetch_add(1, std::memory_order_seq_cst); }
    ~ThreadCountGuard() { gThreadCount.fetch_sub(1, std::memory_order_seq_cst); }
    ThreadCountGuard(const ThreadCountGuard&) = delete;
    ThreadCountGuard& operator=(const ThreadCountGuard&) = delete;
};
