/*
 * Checks version, memory, processor and key queries. The version comes through a replaceable
 * reader function, which is process-wide and must be set back after a test that replaces it.
 */
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> gAsked{0};

uint32_t failingReader()
{
    ++gAsked;
    return 0;
}

// The destructor runs on each way out of the test, so the failing reader does not stay for later
// ones.
struct RealReaderRestorer {
    ~RealReaderRestorer() { SetSystemVersionReader(nullptr); }
};

} // namespace

TEST(SystemInfo, VersionTestsAnswerAsACurrentSystem)
{
    SetSystemVersionReader(nullptr);
    EXPECT_GE(SystemVersion(), 0x1050u);
    EXPECT_TRUE(IsLeopardOrLater());
    EXPECT_FALSE(IsLeopard());
    EXPECT_FALSE(IsTigerOrEarlier());
    EXPECT_FALSE(IsPPC());
}

TEST(SystemInfo, AFailingVersionQueryAnswersAsVersionZeroAndIsAskedAgain)
{
    RealReaderRestorer restorer;
    gAsked = 0;
    SetSystemVersionReader(&failingReader);
    EXPECT_TRUE(IsTigerOrEarlier());
    EXPECT_FALSE(IsLeopardOrLater());
    EXPECT_FALSE(IsLeopard());
    // One query for each of the three calls: a result of 0 is not remembered.
    EXPECT_EQ(gAsked.load(), 3);
}

TEST(SystemInfo, MemoryIsRaisedTo256MillionBytes)
{
    // 128 MiB is 134217728 bytes, below the floor, so the floor is returned.
    EXPECT_EQ(PhysicalMemoryFromReport(128.0 * 1024 * 1024), 256000000.0);
    EXPECT_EQ(PhysicalMemoryFromReport(0.0), 256000000.0);
    EXPECT_EQ(PhysicalMemoryFromReport(8e9), 8e9);
    EXPECT_GE(PhysicalMemoryInstalled(), 256000000.0);
    EXPECT_GE(ProcessorCount(), 1);
}

TEST(SystemInfo, OptionKeyIsUpWithoutAnInputEvent)
{
    EXPECT_FALSE(IsOptionKeyDown());
}
