#include "engines/BestPaletteMatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

// The choice of a similar-colour search's results as they are scored, against the plain way: every
// score sorted, best first and equal scores by position, the first `count` kept and every one
// beyond them that ties with the best.

namespace {

std::vector<uint32_t> plainChoice(const std::vector<float>& scores, size_t count)
{
    std::vector<uint32_t> order(scores.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return scores[a] > scores[b]; });
    if (order.empty())
        return order;
    const float best = scores[order.front()];
    const size_t ties = size_t(std::count(scores.begin(), scores.end(), best));
    order.resize(std::min(order.size(), std::max(count, ties)));
    return order;
}

// Scores offered in the given order of positions.
std::vector<uint32_t> chosen(const std::vector<float>& scores, const std::vector<uint32_t>& offerOrder, size_t count)
{
    BestPaletteMatches best(count);
    for (const uint32_t i : offerOrder)
        best.offer(scores[i], i);
    return best.kept();
}

struct ChoiceCase {
    const char* name;
    size_t results;
    size_t count;
    float (*score)(size_t i);
};

TEST(BestPaletteMatchesTest, ChoosesAsAPlainSortWouldInAnyOrderOfOffers)
{
    const ChoiceCase cases[] = {
        {"fewer than kept", 5, 200, [](size_t i) { return float(i % 3); }},
        {"ties across the cut, kept by position", 600, 200, [](size_t i) { return float(i % 4); }},
        {"more ties with the best than kept", 900, 200, [](size_t i) { return i % 3 == 0 ? 2.5f : float(i % 2); }},
        {"all equal", 700, 200, [](size_t) { return -0.5f; }},
        // Rising scores pass the floor of every score held before: the held are thinned.
        {"rising, beyond any thinning", 20000, 3, [](size_t i) { return float(i) * 0.25f; }},
        {"falling", 5000, 3, [](size_t i) { return -float(i); }},
        {"a few distinct scores", 6000, 50, [](size_t i) { return float((i * 7919) % 11) - 5.0f; }},
    };
    std::mt19937 random(5);
    for (const ChoiceCase& c : cases) {
        std::vector<float> scores(c.results);
        for (size_t i = 0; i < c.results; ++i)
            scores[i] = c.score(i);
        const std::vector<uint32_t> expected = plainChoice(scores, c.count);
        std::vector<uint32_t> inOrder(c.results);
        std::iota(inOrder.begin(), inOrder.end(), 0u);
        EXPECT_EQ(chosen(scores, inOrder, c.count), expected) << c.name << ", offered in order";
        std::vector<uint32_t> reversed(inOrder.rbegin(), inOrder.rend());
        EXPECT_EQ(chosen(scores, reversed, c.count), expected) << c.name << ", offered backwards";
        std::vector<uint32_t> shuffled = inOrder;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(chosen(scores, shuffled, c.count), expected) << c.name << ", offered shuffled";
    }
}

TEST(BestPaletteMatchesTest, FloorAndNothingOffered)
{
    BestPaletteMatches best(2);
    EXPECT_FALSE(best.anyOffered());
    EXPECT_TRUE(best.kept().empty());
    EXPECT_EQ(best.floor(), -std::numeric_limits<float>::infinity());
    best.offer(1.0f, 0);
    EXPECT_EQ(best.floor(), -std::numeric_limits<float>::infinity()) << "one of two kept so far";
    best.offer(3.0f, 1);
    best.offer(2.0f, 2);
    EXPECT_EQ(best.floor(), 2.0f);
    // One told short of the floor is offered, and not kept.
    best.offerBelowTheFloor();
    EXPECT_TRUE(best.anyOffered());
    EXPECT_EQ(best.kept(), (std::vector<uint32_t>{1, 2}));
}

} // namespace
