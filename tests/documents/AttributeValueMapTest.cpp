#include "documents/ZBAttributeValueMap.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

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

// Entries keep their place through the map's growth, whether room was made ahead for a batch or
// not, and every one is still found after the table was rehashed in either way.
TEST(AttributeValueMap, EntriesKeepTheirPlaceThroughGrowth)
{
    static std::array<std::array<char, 16>, 5000> items;
    const auto key = [](size_t i) { return reinterpret_cast<const MDItem*>(items[i].data()); };
    ZBAttributeValueMap<Value> map;
    map[key(0)].number = 0;
    const Value* first = map.find(key(0));
    struct Batch {
        size_t count;
        bool roomMade;
    };
    for (const Batch batch : {Batch{1, true}, Batch{7, false}, Batch{1000, true}, Batch{1500, false}, Batch{2491, true}}) {
        const size_t start = map.size();
        if (batch.roomMade)
            map.makeRoomFor(batch.count);
        for (size_t i = start; i < start + batch.count; ++i)
            map[key(i)].number = int(i);
        EXPECT_EQ(map.find(key(0)), first) << "batch of " << batch.count;
    }
    ASSERT_EQ(map.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(map.find(key(i))) << i;
        EXPECT_EQ(map.find(key(i))->number, int(i));
    }
}

// Batches large enough for room in huge pages, beside entries added one at a time before, between
// and after them: each entry keeps its value and its place, room left in one batch's room serves
// the entries after it, and the map's end ends every entry it made.
TEST(AttributeValueMap, LargeBatchesKeepTheirEntriesAndEndWithTheMap)
{
    struct Held {
        std::shared_ptr<int> token;
        size_t number = 0;
    };
    static std::array<std::array<char, 16>, 60000> items;
    const auto key = [](size_t i) { return reinterpret_cast<const MDItem*>(items[i].data()); };
    const auto token = std::make_shared<int>(0);
    {
        ZBAttributeValueMap<Held> map;
        std::vector<const Held*> places;
        struct Batch {
            size_t count;
            bool roomMade;
        };
        for (const Batch batch : {Batch{100, false}, Batch{20000, true}, Batch{5000, false}, Batch{14900, true},
                                  Batch{3, true}, Batch{19997, false}}) {
            const size_t start = map.size();
            if (batch.roomMade)
                map.makeRoomFor(batch.count);
            for (size_t i = start; i < start + batch.count; ++i) {
                Held& held = map[key(i)];
                held = {token, i};
                places.push_back(&held);
            }
        }
        ASSERT_EQ(map.size(), items.size());
        EXPECT_EQ(token.use_count(), long(items.size()) + 1);
        for (size_t i = 0; i < items.size(); ++i) {
            const Held* found = map.find(key(i));
            ASSERT_EQ(found, places[i]) << i;
            EXPECT_EQ(found->number, i);
        }
    }
    EXPECT_EQ(token.use_count(), 1) << "entries outlived their map";
}

} // namespace
