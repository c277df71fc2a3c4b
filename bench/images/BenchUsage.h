#pragma once

// Process CPU time (user + sys), peak resident memory, and repeated runs of one piece of work
// timed by wall clock beside CPU time.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

inline long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct RunFigures {
    double bestMs = 0;
    double medianMs = 0;
    double cpuMsPerRun = 0;
};

template <typename Work>
RunFigures measureRuns(int runs, Work work)
{
    std::vector<double> times;
    const double cpuStart = cpuSeconds();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    RunFigures figures;
    figures.cpuMsPerRun = (cpuSeconds() - cpuStart) * 1000.0 / runs;
    std::sort(times.begin(), times.end());
    figures.bestMs = times.front();
    figures.medianMs = times[times.size() / 2];
    return figures;
}
