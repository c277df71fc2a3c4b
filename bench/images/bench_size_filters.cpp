// Size facet counts: the 13 built-in filters over 100,000 image sizes (goal: under 10 ms), and one
// search state's two filters tested against the same sizes. Prints figures, never fails.

#include "support/BenchUsage.h"

#include "images/ZBSizeFilter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kSizes = 100000;
constexpr int kRuns = 20;

// Camera, phone, screenshot and icon sizes in both orientations, and some without a size.
std::vector<QSizeF> imageSizes()
{
    const QSizeF common[] = {{6000, 4000}, {4032, 3024}, {1920, 1080}, {2560, 1600}, {1024, 1024},
                             {128, 128},   {800, 600},   {3000, 3000}, {0, 0},       {1080, 2340}};
    std::mt19937 random(3);
    std::vector<QSizeF> sizes;
    sizes.reserve(kSizes);
    for (int i = 0; i < kSizes; ++i) {
        QSizeF size = common[random() % std::size(common)];
        if (random() % 2)
            size.transpose();
        sizes.push_back(size);
    }
    return sizes;
}

void print(const char* name, const RunFigures& f)
{
    std::printf("bench_size_filters %-34s wall best %6.2f ms  median %6.2f ms  cpu %6.2f ms per run  (goal < 10 ms)\n",
                name, f.bestMs, f.medianMs, f.cpuMsPerRun);
}

} // namespace

int main()
{
    const std::vector<QSizeF> sizes = imageSizes();
    std::vector<int> counts;
    print("facet: 13 built-in filters", measureRuns(kRuns, [&] {
        std::vector<sizeFilterStruct> records = MallocSizeFiltersCArray(ZBSizeFilter::defaultSizeFilters());
        for (const QSizeF& size : sizes)
            ZBSizeFilter_AddDoc(records, size);
        counts.clear();
        for (const sizeFilterStruct& record : records)
            counts.push_back(record.count);
    }));
    const std::vector<sizeFilterStruct> state = MallocSizeFiltersCArray(
        ZBSizeFilter::sizeFiltersFromArray({QStringLiteral("s0.3t3.0"), QStringLiteral("a0.9t1.15")}));
    int passed = 0;
    print("search state: 2 filters", measureRuns(kRuns, [&] {
        passed = 0;
        for (const QSizeF& size : sizes)
            passed += ZBSizeFilter_DocPasses(state, size) ? 1 : 0;
    }));
    std::printf("bench_size_filters counts:");
    for (int count : counts)
        std::printf(" %d", count);
    std::printf("  passed %d  peak RSS %ld kB\n", passed, peakRssKb());
    return 0;
}
