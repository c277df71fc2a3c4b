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
    // Sized for far fewer than come, so it grows several times between the two rounds.
    ZBDocIdentitySet set(10);
    for (size_t i = 0; i < block.size(); i += 2)
        ASSERT_TRUE(set.insert(doc(i))) << i;
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(set.insert(doc(i)), i % 2 == 1) << i;
    EXPECT_EQ(set.size(), block.size());
}

} // namespace
