#include "platform/threads/PagedIn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Paging memory in ahead changes nothing in it, whatever part of a page the range starts or ends
// in, and leaves the whole pages inside the range resident (where the kernel offers the call).
TEST(PagedIn, PagesInsideTheRangeAreResidentAndNothingChanges)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t length = 16 * page;
    auto* room = static_cast<unsigned char*>(::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(room, MAP_FAILED);
    // Written in the first and last pages only: the pages between are untouched.
    for (std::size_t at = 0; at < page; ++at) {
        room[at] = static_cast<unsigned char>(at * 7);
        room[length - page + at] = static_cast<unsigned char>(at * 13);
    }
    // From the middle of the first page to the middle of the last.
    PagedIn::forWriting(room + page / 2, length - page);
    for (std::size_t at = 0; at < page; ++at) {
        ASSERT_EQ(room[at], static_cast<unsigned char>(at * 7)) << at;
        ASSERT_EQ(room[length - page + at], static_cast<unsigned char>(at * 13)) << at;
    }
    for (std::size_t at = page; at < length - page; ++at)
        ASSERT_EQ(room[at], 0) << at;

    // The first page is resident already: asking for it again tells whether the kernel has the call.
    const bool supported = ::madvise(room, page, 23 /* MADV_POPULATE_WRITE */) == 0;
    ::munmap(room, length);
    if (!supported)
        GTEST_SKIP() << "the kernel cannot page memory in ahead";

    // A second room, never written: the whole pages inside the range are resident afterwards.
    auto* fresh = static_cast<unsigned char*>(::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(fresh, MAP_FAILED);
    PagedIn::forWriting(fresh + 1, length - 2);
    std::vector<unsigned char> resident(16);
    ASSERT_EQ(::mincore(fresh, length, resident.data()), 0);
    EXPECT_FALSE(resident.front() & 1) << "the page the range starts inside is left alone";
    EXPECT_FALSE(resident.back() & 1) << "the page the range ends inside is left alone";
    for (std::size_t i = 1; i + 1 < resident.size(); ++i)
        EXPECT_TRUE(resident[i] & 1) << i;
    ::munmap(fresh, length);
}
