#include "platform/mdindex/queries/MDItemSet.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

// The set only compares addresses, so these stand for items allocated 48 bytes apart.
namespace {

const MDItem* itemAt(std::uintptr_t index)
{
    return reinterpret_cast<const MDItem*>(0x7f0000000000ull + index * 48);
}

} // namespace

// Random inserts and erases against a node-based set, through many growths and long probe runs
// that wrap around the table's end: an erase that leaves a hole in a run would make a later
// lookup miss an item that is there.
TEST(MDItemSet, AgreesWithANodeSetThroughGrowthAndErases)
{
    MDItemSet set;
    std::unordered_set<const MDItem*> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uintptr_t> pick(0, 3000);
    for (int step = 0; step < 60000; ++step) {
        const MDItem* item = itemAt(pick(random));
        if (random() % 3 == 0)
            ASSERT_EQ(set.erase(item), reference.erase(item) == 1) << step;
        else
            ASSERT_EQ(set.insert(item), reference.insert(item).second) << step;
        ASSERT_EQ(set.size(), reference.size()) << step;
    }
    for (std::uintptr_t index = 0; index <= 3000; ++index)
        EXPECT_EQ(set.contains(itemAt(index)), reference.count(itemAt(index)) == 1) << index;
}

TEST(MDItemSet, EmptyNullAndCleared)
{
    MDItemSet set;
    EXPECT_FALSE(set.contains(itemAt(1)));
    EXPECT_FALSE(set.erase(itemAt(1)));
    EXPECT_FALSE(set.insert(nullptr)) << "null is never a member";
    EXPECT_FALSE(set.contains(nullptr));

    set.reserve(1000);
    for (std::uintptr_t index = 0; index < 1000; ++index)
        set.insert(itemAt(index));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(itemAt(5)));
    EXPECT_TRUE(set.insert(itemAt(5))) << "a cleared set takes items again";
    EXPECT_TRUE(set.contains(itemAt(5)));
}
