#pragma once

// The figures of the pages benchmark: each row's wall and CPU time per round, with the machine's
// load and the page faults of the work, printed per round and then as medians and ranges over the
// rounds. A row of a whole case may carry the time its requests spent in the command: its share
// outside the command is the rest of its time.

#include "support/BenchUsage.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Wall and CPU time (below 0: not the work's own) with the minor page faults the work took
// (below 0: not counted).
struct StageTime {
    double wallS = 0;
    double cpuS = 0;
    long faults = -1;

    StageTime& operator+=(const StageTime& other)
    {
        wallS += other.wallS;
        cpuS += other.cpuS;
        faults = faults < 0 ? other.faults : other.faults < 0 ? faults : faults + other.faults;
        return *this;
    }
};

// Wall time, this thread's CPU time and this thread's minor page faults of work run on the caller.
template <typename Work>
StageTime timeOnThisThread(Work work);
// Wall time and this thread's CPU time of work run on the caller, with the wall time read closest
// to the work: the CPU clock is a system call, which falls outside the wall time it brackets.
template <typename Work>
StageTime wallAndCpuOnThisThread(Work work);

// The calling thread's CPU time so far.
inline double threadCpuSeconds();

// The 1-minute load average.
double loadNow();

class PageFigures {
public:
    explicit PageFigures(int pages) : _pages(pages) {}

    // One round's figure of a row: a stage of a case.
    void add(const std::string& row, const StageTime& time);
    // One round's figure of a whole case, with its pages per second; inside (when known) is the
    // part of it its requests spent in the command.
    void addCase(const std::string& row, const StageTime& time, std::optional<StageTime> inside);
    // Prints the rows of the round just added, with the load at its end.
    void endRound(int round, double load);
    // Medians and ranges over every round of each row.
    void printSummary() const;
    // The median share of a case's wall time outside the command, in percent; below 0 when the
    // case carries no command time.
    double medianOutsideWall(const std::string& row) const;

private:
    struct Row {
        bool isCase = false;
        std::vector<StageTime> rounds;
        std::vector<std::optional<StageTime>> insides;
    };
    void printLine(const std::string& name, const Row& row, size_t round) const;
    std::vector<double> outsideWall(const Row& row) const;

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

template <typename Work>
StageTime wallAndCpuOnThisThread(Work work)
{
    const double cpu = threadCpuSeconds();
    const double wall = wallSeconds();
    work();
    const double wallEnd = wallSeconds();
    return {wallEnd - wall, threadCpuSeconds() - cpu, -1};
}
