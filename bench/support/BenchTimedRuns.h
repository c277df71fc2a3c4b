#pragma once

// One piece of main-thread work run many times: made warm first (fonts, glyphs, caches), then
// each run timed, and one line printed with the median, the fastest and the slowest run, the whole
// wall time beside the process's CPU time, and the resident memory.

#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <vector>

inline void timedRuns(const char* name, int warmUps, int runs, const std::function<void()>& work)
{
    for (int i = 0; i < warmUps; ++i)
        work();
    std::vector<double> ms;
    QElapsedTimer clock;
    const double cpu0 = cpuSeconds();
    const double wall0 = wallSeconds();
    for (int i = 0; i < runs; ++i) {
        clock.start();
        work();
        ms.push_back(double(clock.nsecsElapsed()) * 1e-6);
    }
    const double wall = wallSeconds() - wall0;
    const double cpu = cpuSeconds() - cpu0;
    const Spread spread = spreadOf(ms);
    std::printf("%-40s runs %5d  median %7.3f ms  fastest %7.3f  slowest %7.3f  wall %6.3f s  cpu %6.3f s  rss %6ld kB\n",
                name, runs, spread.median, spread.low, spread.high, wall, cpu, residentKb());
}
