// The display order of 100,000 results' keys (colour position, rating, tag count, area) on one
// thread, as a search's report orders them: the keys packed and compared by std::sort (the way
// the order was made before) beside displayOrderOfKeys, which radix sorts the keys' differing bits,
// on the very same keys, each case checked to give the same order. The two alternate run by run,
// so a change of the machine's load reaches both alike. Prints every case's median, fastest and
// slowest wall time, CPU time per run and resident memory; never fails.
//
//   bench_result_order [--runs R]

#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "engines/ZBResultOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr size_t kResults = 100000;
constexpr double kCappedArea = 14000000.0;

// The order as it was made before: keys packed into 128 bits with the place below them when they
// fit (whole areas, a palette's colour positions, tag counts below millions), else four words and
// the place, sorted by comparison.
namespace before {

constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint64_t kSign64 = 0x8000000000000000ull;

uint32_t higherFirst(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value == 0 || std::isnan(value) ? 0.0f : value);
    return ~((bits & kSign32) ? ~bits : (bits | kSign32));
}

uint64_t higherFirst(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value == 0 || std::isnan(value) ? 0.0 : value);
    return ~((bits & kSign64) ? ~bits : (bits | kSign64));
}

struct Wide {
    uint64_t colourAndRating, tagCount, area;
    uint32_t place;
    bool operator<(const Wide& o) const
    {
        return std::tie(colourAndRating, tagCount, area, place) < std::tie(o.colourAndRating, o.tagCount, o.area, o.place);
    }
};

template <typename Key, typename Place>
std::optional<std::vector<uint32_t>> sorted(std::vector<Key>& keys, Place place)
{
    if (std::is_sorted(keys.begin(), keys.end()))
        return std::nullopt;
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(place(key));
    return order;
}

std::optional<std::vector<uint32_t>> order(const std::vector<ZBResultSortKey>& keys)
{
    std::vector<unsigned __int128> narrow;
    narrow.reserve(keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const ZBResultSortKey& key = keys[i];
        if (key.colourPosition < 0 || key.colourPosition > 255 || key.tagCount < 0 || key.tagCount >= (1 << 24)
            || !(key.area >= 0 && key.area <= 4294967295.0) || key.area != std::floor(key.area))
            break;
        const uint64_t high = (uint64_t(key.colourPosition) << 56) | (uint64_t(higherFirst(key.rating)) << 24)
                              | uint64_t((1 << 24) - 1 - key.tagCount);
        const uint64_t low = (uint64_t(0xFFFFFFFFu - uint32_t(key.area)) << 32) | i;
        narrow.push_back((static_cast<unsigned __int128>(high) << 64) | low);
    }
    if (narrow.size() == keys.size())
        return sorted(narrow, [](unsigned __int128 key) { return uint32_t(key); });
    std::vector<Wide> wide;
    wide.reserve(keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const ZBResultSortKey& key = keys[i];
        const uint64_t colour = uint32_t(key.colourPosition) ^ kSign32;
        wide.push_back({(colour << 32) | higherFirst(key.rating), ~(uint64_t(key.tagCount) ^ kSign64), higherFirst(key.area), i});
    }
    return sorted(wide, [](const Wide& key) { return key.place; });
}

} // namespace before

struct Case {
    const char* name;
    std::function<ZBResultSortKey(std::mt19937&)> key;
};

float libraryRating(std::mt19937& random)
{
    const uint32_t roll = random() % 10;
    return roll < 7 ? 0.0f : float(roll - 5);   // most unrated, the rest 2 to 4 stars
}

double photoArea(std::mt19937& random)
{
    const double width = double(320 + random() % 5700);
    const double height = double(240 + random() % 3800);
    return std::min(width * height, kCappedArea);
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"a library: ratings, tags, photo sizes",
         [](std::mt19937& r) { return ZBResultSortKey{16, libraryRating(r), qsizetype(r() % 4 ? 0 : r() % 6), photoArea(r)}; }},
        {"the bench tree: 5 ratings, 2 sizes",
         [](std::mt19937& r) { return ZBResultSortKey{16, float(r() % 6), qsizetype(r() % 10 ? 0 : 2), r() % 2 ? 1024.0 : 576.0}; }},
        {"a colour search",
         [](std::mt19937& r) {
             return ZBResultSortKey{int(r() % 17), libraryRating(r), qsizetype(r() % 4 ? 0 : r() % 6), photoArea(r)};
         }},
        {"no facts known yet", [](std::mt19937&) { return ZBResultSortKey{16, 0, 0, 0}; }},
        {"sizes only, all distinct", [](std::mt19937& r) { return ZBResultSortKey{16, 0, 0, double(r() % 14000000)}; }},
        {"fractional ratings and areas",
         [](std::mt19937& r) {
             return ZBResultSortKey{16, float(r() % 500) / 100.0f, qsizetype(r() % 6), photoArea(r) * 0.37};
         }},
        {"keys of every kind at once",
         [](std::mt19937& r) {
             return ZBResultSortKey{int(r() % 40) - 20, float(int(r() % 11) - 5), qsizetype(r()) << 20, double(r()) * 1e-3 - 1e6};
         }},
    };
    return all;
}

void printRow(const char* who, const char* name, const std::vector<double>& wallMs, double cpuS, int runs)
{
    const Spread spread = spreadOf(wallMs);
    std::printf("bench_result_order %-40s %-8s median %7.3f ms  fastest %7.3f  slowest %7.3f  cpu %7.3f ms per run  rss %ld kB\n",
                name, who, spread.median, spread.low, spread.high, cpuS * 1000.0 / runs, residentKb());
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray runsOption = benchOption(argc, argv, "--runs");
    const int runs = runsOption.isEmpty() ? 30 : std::max(1, runsOption.toInt());
    std::printf("bench_result_order %zu results, %d runs per side, load %.2f\n", kResults, runs, loadAverage());
    for (const Case& c : cases()) {
        std::mt19937 random(11);
        std::vector<ZBResultSortKey> keys(kResults);
        for (ZBResultSortKey& key : keys)
            key = c.key(random);
        std::vector<uint32_t> order(kResults);
        const bool same = before::order(keys) == (displayOrderOfKeys(keys, order) ? std::optional(order) : std::nullopt);
        std::vector<double> beforeMs;
        std::vector<double> afterMs;
        double beforeCpu = 0;
        double afterCpu = 0;
        size_t kept = 0;   // so the work is not thrown away unseen
        for (int run = 0; run < runs; ++run) {
            const WallCpu old = measureWallCpu([&] { kept += before::order(keys).value_or(std::vector<uint32_t>()).size(); });
            const WallCpu now = measureWallCpu([&] {
                std::vector<uint32_t> places(kResults);
                kept += displayOrderOfKeys(keys, places) ? places.size() : 0;
            });
            beforeMs.push_back(old.wallS * 1000.0);
            afterMs.push_back(now.wallS * 1000.0);
            beforeCpu += old.cpuS;
            afterCpu += now.cpuS;
        }
        printRow("before", c.name, beforeMs, beforeCpu, runs);
        printRow("radix", c.name, afterMs, afterCpu, runs);
        std::printf("bench_result_order %-40s same order: %s; wall before/radix %.1fx (%zu placed)\n", c.name,
                    same ? "yes" : "NO", spreadOf(beforeMs).median / std::max(1e-9, spreadOf(afterMs).median), kept);
    }
    std::printf("bench_result_order load after %.2f\n", loadAverage());
    return 0;
}
