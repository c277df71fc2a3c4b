// Likeness score of one search palette against 100,000 stored palettes on one thread (goal: under
// 20 ms): each pair scored alone, then by a matcher made once for the search palette (as a
// likeness search scores), in full and with the floor of a search that keeps its 200 best; then
// the scores followed by a whole sort. Prints figures, never fails.

#include "support/BenchUsage.h"

#include "images/PaletteMatchScore.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Palette = std::array<uint8_t, 16>;
constexpr int kStored = 100000;
constexpr int kRuns = 20;

// Families first, then spot colours, no index twice, as analysis writes them; 3 to 16 colours.
Palette randomPalette(std::mt19937& random)
{
    Palette palette;
    palette.fill(255);
    std::array<uint8_t, 83> indices;
    std::iota(indices.begin(), indices.end(), uint8_t(0));
    std::shuffle(indices.begin(), indices.end(), random);
    const int length = std::uniform_int_distribution<int>(3, 16)(random);
    std::copy_n(indices.begin(), length, palette.begin());
    std::stable_partition(palette.begin(), palette.begin() + length, [](uint8_t c) { return c < 7; });
    return palette;
}

void print(const char* name, const RunFigures& f)
{
    std::printf("bench_palette_match %-28s wall best %7.2f ms  median %7.2f ms  cpu %7.2f ms per run  "
                "(goal < 20 ms for the scores)\n",
                name, f.bestMs, f.medianMs, f.cpuMsPerRun);
}

} // namespace

int main()
{
    std::mt19937 random(7);
    std::vector<Palette> stored(kStored);
    for (Palette& palette : stored)
        palette = randomPalette(random);
    const Palette search = randomPalette(random);
    const Palette fullSearch = [] {
        Palette p;
        std::iota(p.begin(), p.end(), uint8_t(10));
        return p;
    }();

    std::vector<float> scores(kStored);
    PaletteMatchScore(search.data(), stored[0].data());  // builds the close-colour sets once

    for (const auto& [name, probe] : {std::pair{"scores, typical search", &search},
                                      std::pair{"scores, 16-colour search", &fullSearch}}) {
        print(name, measureRuns(kRuns, [&] {
                  for (int i = 0; i < kStored; ++i)
                      scores[size_t(i)] = PaletteMatchScore(probe->data(), stored[size_t(i)].data());
              }));
    }

    // The same scores as a likeness search gives them: the search palette made ready once, every
    // stored palette scored against it in full, then with the floor a search keeping its 200 best
    // would have (the 200th best score), below which most are told from their colours alone.
    const PaletteMatcher matcher(search.data());
    print("matcher, scores", measureRuns(kRuns, [&] {
              for (int i = 0; i < kStored; ++i)
                  scores[size_t(i)] = matcher.score(stored[size_t(i)].data());
          }));
    std::vector<float> sorted = scores;
    std::nth_element(sorted.begin(), sorted.begin() + 199, sorted.end(), std::greater<>());
    const float floor = sorted[199];
    int reached = 0;
    print("matcher, 200th best as floor", measureRuns(kRuns, [&] {
              reached = 0;
              for (int i = 0; i < kStored; ++i)
                  reached += matcher.scoreReaching(stored[size_t(i)].data(), floor) ? 1 : 0;
          }));
    std::printf("bench_palette_match %d of %d reached the floor\n", reached, kStored);

    std::vector<int> order(kStored);
    print("scores then sort", measureRuns(kRuns, [&] {
              for (int i = 0; i < kStored; ++i)
                  scores[size_t(i)] = PaletteMatchScore(search.data(), stored[size_t(i)].data());
              std::iota(order.begin(), order.end(), 0);
              std::sort(order.begin(), order.end(), [&](int a, int b) { return scores[size_t(a)] > scores[size_t(b)]; });
          }));
    std::printf("bench_palette_match peak RSS %ld kB (best score %.3f)\n", peakRssKb(), double(scores[size_t(order[0])]));
    return 0;
}
