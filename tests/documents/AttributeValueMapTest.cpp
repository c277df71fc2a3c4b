#include "documents/ZBAttributeValueMap.h"

#include <gtest/gtest.h>

#include <array>

// The attribute caches' map over many keys: every entry stays found with its value through the
// table's growth, and keys never stored are not found.

namespace {

struct Value {
    int number = 0;
};

TEST(AttributeValueMap, EntriesSurviveGrowthAndAbsentKeysAreNotFound)
{
    // Addresses stand for items: the map never reads through them.
    static std::array<std::array<char, 16>, 20000> items;
    const auto key = [](size_t i) { return reinterpret_cast<const MDItem*>(items[i].data()); };
    ZBAttributeValueMap<Value> map;
    for (size_t i = 0; i < items.size(); i += 2)
        map[key(i)].number = int(i);
    EXPECT_EQ(map.size(), items.size() / 2);
    for (size_t i = 0; i < items.size(); ++i) {
        const Value* found = map.find(key(i));
        if (i % 2 == 0) {
            ASSERT_TRUE(found) << i;
            EXPECT_EQ(found->number, int(i));
        } else {
            EXPECT_FALSE(map.contains(key(i))) << i;
        }
    }
    EXPECT_FALSE(map.contains(nullptr));
    map[key(4)].number = -4;   // an existing key's entry, not a second one
    EXPECT_EQ(map.size(), items.size() / 2);
    EXPECT_EQ(map.find(key(4))->number, -4);
}

} // namespace
