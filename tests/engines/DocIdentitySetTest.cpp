#include "engines/ZBDocIdentitySet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// The index half's per-pass set: every address once, however far the set has grown.

namespace {

TEST(ZBDocIdentitySetTest, EachDocumentOnceAcrossGrowth)
{
    // Addresses as documents lie in memory: aligned and close together. Only compared, never read.
    std::vector<std::max_align_t> block(5000);
    const auto doc = [&](size_t i) { return reinterpret_cast<const ZBDoc*>(&block[i]); };
    // Sized for far fewer than come, so it grows several times between the two rounds (in room
    // from the heap); or for a large pass at once (in huge pages).
    for (const size_t expected : {size_t(10), size_t(100000)}) {
        SCOPED_TRACE(expected);
        ZBDocIdentitySet set(expected);
        for (size_t i = 0; i < block.size(); i += 2)
            ASSERT_TRUE(set.insert(doc(i))) << i;
        for (size_t i = 0; i < block.size(); ++i)
            EXPECT_EQ(set.insert(doc(i)), i % 2 == 1) << i;
        EXPECT_EQ(set.size(), block.size());

        // A pass that starts over finds every document new again.
        set.clear();
        EXPECT_EQ(set.size(), 0u);
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_TRUE(set.insert(doc(i))) << i;
    }
}

} // namespace
