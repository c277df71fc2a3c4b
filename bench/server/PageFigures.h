#pragma once

// The figures of the pages benchmark: each row's wall and CPU time per round, with the machine's
// load and the page faults of the work, printed per round and then as medians and ranges over the
// rounds. A row may be compared with a base row (the command alone): its share outside the base is
// what it adds to the base's time.

#include "support/BenchUsage.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// Wall and CPU time with the minor page faults the work took.
struct StageTime {
    double wallS = 0;
    double cpuS = 0;
    long faults = 0;

    StageTime& operator+=(const StageTime& other)
    {
        wallS += other.wallS;
        cpuS += other.cpuS;
        faults += other.faults;
        return *this;
    }
};

// Wall time, this thread's CPU time and this thread's minor page faults of work run on the caller.
template <typename Work>
StageTime timeOnThisThread(Work work);

// The calling thread's CPU time so far.
inline double threadCpuSeconds();

// The 1-minute load average.
double loadNow();

class PageFigures {
public:
    explicit PageFigures(int pages) : _pages(pages) {}

    // One round's figure of a row; base names the row it is compared with (none: not compared).
    void add(const std::string& row, const StageTime& time, const std::string& base = {});
    // Prints the rows of the round just added, with the load at its end.
    void endRound(int round, double load);
    // Medians and ranges over every round of each row.
    void printSummary() const;

private:
    struct Row {
        std::string base;
        std::vector<StageTime> rounds;
    };
    void printLine(const std::string& name, const Row& row, size_t round) const;

    const int _pages;
    std::vector<std::string> _order;
    std::map<std::string, Row> _rows;
    std::vector<double> _loads;
};

#include <sys/resource.h>

#include <ctime>

inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Work>
StageTime timeOnThisThread(Work work)
{
    const auto threadCpu = threadCpuSeconds;
    const auto threadFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const long faults = threadFaults();
    const double cpu = threadCpu();
    const double wall = wallSeconds();
    work();
    return {wallSeconds() - wall, threadCpu() - cpu, threadFaults() - faults};
}
