/*
 * Collects timings by row and round, prints a line per row after each round, and finally prints
 * medians with their ranges. The map finds a row by name, while a separate list keeps the order in
 * which rows first appeared, and printing follows that list. Each row holds its times and its
 * optional command times in two vectors that must stay equally long, because one index reads both.
 * Figures for a round are added before endRound is called, and the summary comes after the last
 * round.
 */
#include "PageFigures.h"

#include "support/BenchSpread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// With 3 s of a 4 s total inside, the result is 25. The lower bound on total avoids a division by
// zero.
double percentOutside(double base, double total)
{
    return 100.0 * (1.0 - base / std::max(1e-12, total));
}

} // namespace

// getloadavg returns how many samples it filled in, so anything but 1 means that the load is
// unknown, reported as -1.
double loadNow()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

void PageFigures::add(const std::string& row, const StageTime& time)
{
    // try_emplace leaves an existing row alone and reports whether it made a new one, so a name
    // enters the order list once.
    auto [entry, made] = _rows.try_emplace(row);
    if (made)
        _order.push_back(row);
    entry->second.rounds.push_back(time);
    // An empty entry keeps this vector in step with rounds; addCase overwrites it when it has a
    // command time.
    entry->second.insides.push_back(std::nullopt);
}

void PageFigures::addCase(const std::string& row, const StageTime& time, std::optional<StageTime> inside)
{
    // Must come first: it creates the row that at() looks up and the last entry of insides that is
    // replaced below.
    add(row, time);
    Row& added = _rows.at(row);
    added.isCase = true;
    added.insides.back() = inside;
}

void PageFigures::printLine(const std::string& name, const Row& row, size_t round) const
{
    const StageTime& time = row.rounds[round];
    std::printf("  %-34s wall %8.3f s  %8.3f ms/page", name.c_str(), time.wallS, time.wallS * 1000.0 / _pages);
    if (time.cpuS >= 0) {
        std::printf("  cpu %8.3f s  %7.3f ms/page", time.cpuS, time.cpuS * 1000.0 / _pages);
        if (time.faults >= 0)
            std::printf("  %6.1f faults/page", double(time.faults) / _pages);
    } else
        std::printf("  cpu (not its own: in the rest)");
    if (row.isCase)
        std::printf("  %7.1f pages/s", _pages / time.wallS);
    if (const std::optional<StageTime>& command = row.insides[round]) {
        std::printf("  outside the command: %5.1f%% of wall", percentOutside(command->wallS, time.wallS));
        if (time.cpuS >= 0)
            std::printf(", %5.1f%% of cpu", percentOutside(command->cpuS, time.cpuS));
    }
    std::printf("\n");
}

void PageFigures::endRound(int round, double load)
{
    _loads.push_back(load);
    std::printf("round %d (load %.2f)\n", round + 1, load);
    for (const std::string& name : _order) {
        const Row& row = _rows.at(name);
        // round counts from 0 and is used as a position in the row, so a row needs one figure for
        // each round so far. A row with too few is left out.
        if (row.rounds.size() > size_t(round))
            printLine(name, row, size_t(round));
    }
}

void PageFigures::printSummary() const
{
    const Spread load = spreadOf(_loads);
    std::printf("over %zu rounds, median [lowest, highest]; load %.2f [%.2f, %.2f]\n", _loads.size(), load.median,
                load.low, load.high);
    for (const std::string& name : _order) {
        const Row& row = _rows.at(name);
        std::vector<double> wall, cpu, rate, outsideCpu;
        const std::vector<double> outsideWall = this->outsideWall(row);
        for (size_t round = 0; round < row.rounds.size(); ++round) {
            const StageTime& time = row.rounds[round];
            wall.push_back(time.wallS * 1000.0 / _pages);
            // Rounds without CPU time of their own add nothing, so cpu can be shorter than wall,
            // or empty, in which case its column is not printed.
            if (time.cpuS >= 0)
                cpu.push_back(time.cpuS * 1000.0 / _pages);
            if (row.isCase)
                rate.push_back(_pages / time.wallS);
            const std::optional<StageTime>& command = row.insides[round];
            if (command && time.cpuS >= 0)
                outsideCpu.push_back(percentOutside(command->cpuS, time.cpuS));
        }
        const Spread w = spreadOf(wall), c = spreadOf(cpu);
        std::printf("  %-34s %7.3f [%7.3f, %7.3f] ms/page", name.c_str(), w.median, w.low, w.high);
        if (!cpu.empty())
            std::printf("  cpu %7.3f [%7.3f, %7.3f] ms/page", c.median, c.low, c.high);
        if (!rate.empty()) {
            const Spread r = spreadOf(rate);
            std::printf("  %6.1f [%6.1f, %6.1f] pages/s", r.median, r.low, r.high);
        }
        if (!outsideWall.empty()) {
            const Spread ow = spreadOf(outsideWall);
            std::printf("  outside the command: wall %4.1f%% [%4.1f, %4.1f]", ow.median, ow.low, ow.high);
        }
        // This continues the text begun by the wall share. An entry here requires a command time,
        // which also gives outsideWall one, so the beginning has been printed.
        if (!outsideCpu.empty()) {
            const Spread oc = spreadOf(outsideCpu);
            std::printf(", cpu %4.1f%% [%4.1f, %4.1f]", oc.median, oc.low, oc.high);
        }
        std::printf("\n");
    }
}

std::vector<double> PageFigures::outsideWall(const Row& row) const
{
    std::vector<double> shares;
    for (size_t round = 0; round < row.rounds.size(); ++round) {
        if (const std::optional<StageTime>& command = row.insides[round])
            shares.push_back(percentOutside(command->wallS, row.rounds[round].wallS));
    }
    return shares;
}

double PageFigures::medianOutsideWall(const std::string& row) const
{
    // find() is used so that an unknown name gives -1 instead of the exception at() would throw. A
    // row without command times gives the same answer.
    const auto found = _rows.find(row);
    if (found == _rows.end())
        return -1;
    const std::vector<double> shares = outsideWall(found->second);
    return shares.empty() ? -1 : spreadOf(shares).median;
}
