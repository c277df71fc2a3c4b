#include "PageFigures.h"

#include "support/BenchSpread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double percentOutside(double base, double total)
{
    return 100.0 * (1.0 - base / std::max(1e-12, total));
}

} // namespace

double loadNow()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

void PageFigures::add(const std::string& row, const StageTime& time, const std::string& base)
{
    auto [entry, made] = _rows.try_emplace(row);
    if (made)
        _order.push_back(row);
    entry->second.base = base;
    entry->second.rounds.push_back(time);
}

void PageFigures::printLine(const std::string& name, const Row& row, size_t round) const
{
    const StageTime& time = row.rounds[round];
    std::printf("  %-34s wall %8.3f s  %8.3f ms/page", name.c_str(), time.wallS, time.wallS * 1000.0 / _pages);
    if (time.cpuS >= 0)
        std::printf("  cpu %8.3f s  %7.3f ms/page  %6.1f faults/page", time.cpuS, time.cpuS * 1000.0 / _pages,
                    double(time.faults) / _pages);
    else
        std::printf("  cpu (not its own: in the rest)");
    const auto base = _rows.find(row.base);
    if (base != _rows.end() && base->second.rounds.size() > round) {
        const StageTime& command = base->second.rounds[round];
        std::printf("  %7.1f pages/s  outside the command: %5.1f%% of wall, %5.1f%% of cpu", _pages / time.wallS,
                    percentOutside(command.wallS, time.wallS), percentOutside(command.cpuS, time.cpuS));
    }
    std::printf("\n");
}

void PageFigures::endRound(int round, double load)
{
    _loads.push_back(load);
    std::printf("round %d (load %.2f)\n", round + 1, load);
    for (const std::string& name : _order) {
        const Row& row = _rows.at(name);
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
        std::vector<double> wall, cpu, rate, outsideWall, outsideCpu;
        const auto base = _rows.find(row.base);
        for (size_t round = 0; round < row.rounds.size(); ++round) {
            const StageTime& time = row.rounds[round];
            wall.push_back(time.wallS * 1000.0 / _pages);
            if (time.cpuS >= 0)
                cpu.push_back(time.cpuS * 1000.0 / _pages);
            if (base == _rows.end() || base->second.rounds.size() <= round)
                continue;
            rate.push_back(_pages / time.wallS);
            outsideWall.push_back(percentOutside(base->second.rounds[round].wallS, time.wallS));
            outsideCpu.push_back(percentOutside(base->second.rounds[round].cpuS, time.cpuS));
        }
        const Spread w = spreadOf(wall), c = spreadOf(cpu);
        std::printf("  %-34s %7.3f [%7.3f, %7.3f] ms/page", name.c_str(), w.median, w.low, w.high);
        if (!cpu.empty())
            std::printf("  cpu %7.3f [%7.3f, %7.3f] ms/page", c.median, c.low, c.high);
        if (!rate.empty()) {
            const Spread r = spreadOf(rate), ow = spreadOf(outsideWall), oc = spreadOf(outsideCpu);
            std::printf("  %6.1f [%6.1f, %6.1f] pages/s  outside: wall %4.1f%% [%4.1f, %4.1f], cpu %4.1f%% [%4.1f, %4.1f]",
                        r.median, r.low, r.high, ow.median, ow.low, ow.high, oc.median, oc.low, oc.high);
        }
        std::printf("\n");
    }
}
