#include "platform/threads/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Room in huge pages is zeroed, starts on a huge-page boundary, and is whole huge pages long, all
// of it writable; an uneven size is rounded up, never down.
TEST(HugePages, RoomIsZeroedAlignedAndWholePages)
{
    const struct {
        std::size_t asked;
        std::size_t length;
    } cases[] = {
        {1, HugePages::kBytes},
        {HugePages::kBytes, HugePages::kBytes},
        {HugePages::kBytes + 1, 2 * HugePages::kBytes},
        {3 * HugePages::kBytes - 64, 3 * HugePages::kBytes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HugePages::roundedUp(c.asked), c.length) << c.asked;
        auto* room = static_cast<unsigned char*>(HugePages::map(c.asked));
        ASSERT_NE(room, nullptr) << c.asked;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % HugePages::kBytes, 0u) << c.asked;
        for (std::size_t at = 0; at < c.length; at += 4096) {
            ASSERT_EQ(room[at], 0) << c.asked << " at " << at;
        }
        EXPECT_EQ(room[c.length - 1], 0) << c.asked;
        std::memset(room, 0x5a, c.length);
        EXPECT_EQ(room[c.length - 1], 0x5a) << c.asked;
        HugePages::unmap(room, c.asked);
    }
    HugePages::unmap(nullptr, 1);   // nothing to give back
}
