#include "engines/ZBResultOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <tuple>

// The packed order of the results against the plain reading of it: colour position lower first,
// then rating, tag count and area higher first, equal keys in their places.

namespace {

std::vector<uint32_t> plainOrder(const std::vector<ZBResultSortKey>& keys)
{
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
        const ZBResultSortKey& x = keys[a];
        const ZBResultSortKey& y = keys[b];
        return std::make_tuple(x.colourPosition, -x.rating, -x.tagCount, -x.area)
               < std::make_tuple(y.colourPosition, -y.rating, -y.tagCount, -y.area);
    });
    return order;
}

// The places as they are when the keys are said to be in order already.
std::vector<uint32_t> packedOrder(const std::vector<ZBResultSortKey>& keys)
{
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    displayOrderOfKeys(keys, order);
    return order;
}

TEST(ResultOrderTest, PackedKeysOrderAsTheKeysThemselves)
{
    const double capped = 14000000.0;
    struct Case {
        const char* name;
        std::vector<ZBResultSortKey> keys;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one", {{16, 3, 2, 100}}},
        {"all equal stay in place", {{16, 0, 0, 0}, {16, 0, 0, 0}, {16, 0, 0, 0}}},
        {"colour position before rating", {{3, 5, 0, 0}, {0, 0, 0, 0}, {16, 5, 9, capped}}},
        {"rating before tags", {{16, 1, 9, 0}, {16, 4.5f, 0, 0}, {16, 4.995f, 0, 0}}},
        {"tags before area", {{16, 2, 1, capped}, {16, 2, 3, 10}, {16, 2, 2, 0}}},
        {"larger area first, capped areas equal", {{16, 0, 0, 10}, {16, 0, 0, capped}, {16, 0, 0, 2e6}, {16, 0, 0, capped}}},
        {"negative ratings after none", {{16, -1, 0, 0}, {16, 0, 0, 0}, {16, -0.5f, 0, 0}, {16, 0.25f, 0, 0}}},
        {"minus zero is zero", {{16, -0.0f, 0, 0}, {16, 0.0f, 0, -0.0}, {16, -0.0f, 0, 0.0}}},
        {"extremes", {{-1, std::numeric_limits<float>::max(), 0, 0},
                      {16, std::numeric_limits<float>::lowest(), std::numeric_limits<qsizetype>::max(), 0},
                      {std::numeric_limits<int>::max(), 0, 0, 1e-300},
                      {std::numeric_limits<int>::min(), std::numeric_limits<float>::infinity(), 0, 0},
                      {16, -std::numeric_limits<float>::infinity(), 0, std::numeric_limits<double>::max()}}},
        {"already in order", {{0, 5, 3, capped}, {0, 5, 3, 10}, {1, 0, 0, 0}, {16, 0, 0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packedOrder(c.keys), plainOrder(c.keys)) << c.name;
}

TEST(ResultOrderTest, ManyResultsWithFewDistinctKeys)
{
    // Few values of each key, so most results tie on some keys and many on all of them. Keys as
    // a search's results have them, and keys beyond what fits one number (a colour position
    // outside a palette, a huge tag count, part of a pixel), which every key then takes.
    struct Domain {
        const char* name;
        std::vector<int> colours;
        std::vector<qsizetype> counts;
        std::vector<double> areas;
    };
    const std::vector<Domain> domains = {
        {"a search's", {0, 1, 2, 16}, {0, 1, 2, 7}, {0, 1, 1e6, 2e6, 14000000.0}},
        {"a part of a pixel", {0, 1, 2, 16}, {0, 1, 2, 7}, {0, 0.5, 1e6, 2e6, 14000000.0}},
        {"a negative colour position", {-1, 0, 1, 16}, {0, 1, 2, 7}, {0, 1, 1e6, 2e6}},
        {"a huge tag count", {0, 16}, {0, 1, 7, qsizetype(1) << 40}, {0, 1, 1e6}},
    };
    std::mt19937 random(28);
    const std::vector<float> ratings = {0, 1, 2.5f, 5, -1};
    for (const Domain& domain : domains) {
        std::vector<ZBResultSortKey> keys(5000);
        for (ZBResultSortKey& key : keys) {
            key.colourPosition = domain.colours[random() % domain.colours.size()];
            key.rating = ratings[random() % ratings.size()];
            key.tagCount = domain.counts[random() % domain.counts.size()];
            key.area = domain.areas[random() % domain.areas.size()];
        }
        EXPECT_EQ(packedOrder(keys), plainOrder(keys)) << domain.name;
    }
}

TEST(ResultOrderTest, ARatingOrAreaThatIsNotANumberOrdersAsZero)
{
    const float nanRating = std::numeric_limits<float>::quiet_NaN();
    const double nanArea = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ZBResultSortKey> keys = {{16, -1, 0, 0}, {16, nanRating, 0, 5}, {16, 1, 0, 0}, {16, 0, 0, nanArea}, {16, 0, 0, 5}};
    EXPECT_EQ(packedOrder(keys), (std::vector<uint32_t>{2, 1, 4, 3, 0}));
}

TEST(ResultOrderTest, EveryKindOfKeyAtEverySizeOrdersAsAStableSort)
{
    // Each kind of key spreads its bits differently: within one 64-bit number, within 128 bits,
    // and beyond them; at sizes about the point where counting takes over from comparing.
    struct Kind {
        const char* name;
        ZBResultSortKey (*make)(std::mt19937&);
    };
    const Kind kinds[] = {
        {"a library's", [](std::mt19937& r) { return ZBResultSortKey{16, float(r() % 6), qsizetype(r() % 4), double(r() % 20000000)}; }},
        {"all equal", [](std::mt19937&) { return ZBResultSortKey{16, 2, 1, 100}; }},
        {"a colour search's", [](std::mt19937& r) { return ZBResultSortKey{int(r() % 17), float(r() % 2), 0, double(r() % 3)}; }},
        {"negative numbers",
         [](std::mt19937& r) { return ZBResultSortKey{int(r() % 5) - 2, -float(r() % 3), -qsizetype(r() % 3), -double(r() % 4)}; }},
        {"fractions", [](std::mt19937& r) { return ZBResultSortKey{0, float(r()) * 1e-9f, qsizetype(r() % 9), double(r()) / 7.0}; }},
        {"far apart",
         [](std::mt19937& r) {
             return ZBResultSortKey{int(r()), float(int(r() % 11) - 5), qsizetype(r()) << 30, (double(r()) - 2e9) * 1e100};
         }},
    };
    for (const size_t size : {0, 1, 2, 255, 256, 257, 100000}) {
        for (const Kind& kind : kinds) {
            std::mt19937 random{uint32_t(size)};
            std::vector<ZBResultSortKey> keys(size);
            for (ZBResultSortKey& key : keys)
                key = kind.make(random);
            EXPECT_EQ(packedOrder(keys), plainOrder(keys)) << kind.name << " keys, " << size;
        }
    }
}

} // namespace
