#include "platform/mdindex/query/MDArena.h"
#include "platform/mdindex/query/MDValue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the page holding p is mapped in the process: msync() says ENOMEM for unmapped memory.
bool isMapped(const void* p)
{
    const long page = sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page - 1));
    return msync(start, size_t(page), MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(MDArena, ARegionOutlivesItsThreadUntilItsLastRecordIsFreed)
{
    std::vector<void*> records;
    std::thread maker([&] {
        for (size_t bytes : {1, 16, 24, 300, 4096, 16384}) {
            void* record = MDArena::allocate(bytes);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u) << bytes;
            std::memset(record, 0xab, bytes);
            records.push_back(record);
        }
    });
    maker.join();
    // The thread that took them has ended: every record is still there to use.
    for (void* record : records)
        EXPECT_EQ(*static_cast<unsigned char*>(record), 0xab);
    void* last = records.back();
    records.pop_back();
    for (void* record : records)
        MDArena::release(record);
    EXPECT_TRUE(isMapped(last));
    MDArena::release(last);
    EXPECT_FALSE(isMapped(last));
}

TEST(MDArena, ValueTablesAndTextsMadeInAScopeLeaveItAsAnyOther)
{
    MDItemValues values;
    MDValue kept = MDValue::integer(0);
    std::thread maker([&] {
        const MDArena::Scope scope;
        // Enough values that the table grows within the arena.
        for (MDAttributeId id = 1; id <= 9; ++id)
            values.set(id, MDValue::text(QStringLiteral("Value %1").arg(id)));
        kept = *values.value(3);
    });
    maker.join();
    ASSERT_FALSE(MDArena::enabled());
    // Grown, copied, taken out at their size and emptied outside the scope: the arena's blocks go back to it and
    // the heap's to the heap (a mix-up is a crash or a sanitizer's report).
    values.set(10, MDValue::integer(10));
    MDItemValues copy = values;
    values.remove(1);
    values = values.takeValues();
    EXPECT_EQ(values.attributes().size(), 9u);
    EXPECT_EQ(copy.attributes().size(), 10u);
    EXPECT_EQ(values.value(9)->texts().front().original(), u"Value 9");
    EXPECT_EQ(copy.value(1)->texts().front().original(), u"Value 1");
    values = MDItemValues();
    copy = MDItemValues();
    EXPECT_EQ(kept.texts().front().original(), u"Value 3");
}

// What a thread makes under a Suspension, inside a Scope or not, holds no region: a text kept for
// good taken from the arena would keep its region, and every record freed there since, mapped.
TEST(MDArena, ASuspensionKeepsWhatIsMadeUnderItOutOfTheArena)
{
    void* record = nullptr;
    MDValue kept = MDValue::integer(0);
    std::thread maker([&] {
        const MDArena::Scope scope;
        record = MDArena::allocate(64);
        {
            const MDArena::Suspension heap;
            EXPECT_FALSE(MDArena::enabled());
            kept = MDValue::text(u"kept for good"_qs);
        }
        EXPECT_TRUE(MDArena::enabled());
    });
    maker.join();
    ASSERT_TRUE(isMapped(record));
    MDArena::release(record);
    EXPECT_FALSE(isMapped(record));
    EXPECT_EQ(kept.texts().front().original(), u"kept for good"_qs);
}

} // namespace
