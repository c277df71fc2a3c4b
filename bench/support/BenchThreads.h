#pragma once

// The same work on several threads at once, for benchmarks of what contending threads cost.

#include <functional>
#include <thread>
#include <vector>

// Runs work on count threads and, when given, extra on one more beside them; returns once all end.
inline void runOnThreads(int count, const std::function<void()>& work, const std::function<void()>& extra = {})
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(work);
    if (extra)
        threads.emplace_back(extra);
    for (std::thread& thread : threads)
        thread.join();
}
