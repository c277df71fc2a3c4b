#include "platform/threads/ThreadHeap.h"

#include "platform/threads/Sanitizers.h"

#include "support/SpawnedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

long residentBytes()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// How many of the 4 KB pages of the huge page that holds address are resident; -1 when the kernel
// does not tell.
int residentPagesOfHugePage(const void* address)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address) & ~(kHugePage - 1);
    unsigned char pages[kHugePage / 4096];
    if (::mincore(reinterpret_cast<void*>(start), kHugePage, pages) != 0)
        return -1;
    return int(std::count_if(std::begin(pages), std::end(pages), [](unsigned char page) { return page & 1; }));
}

// Fills blocks of every size a heap serves, checks each kept its bytes, and frees them.
void fillAndCheck(size_t total)
{
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    size_t made = 0;
    for (size_t i = 0; made < total; ++i) {
        const size_t size = 16 + (i * 97) % 4000;
        auto* block = static_cast<unsigned char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, int(i & 0xff), size);
        blocks.emplace_back(block, size);
        made += size;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        EXPECT_EQ(block[0], i & 0xff) << "block " << i;
        EXPECT_EQ(block[size - 1], i & 0xff) << "block " << i;
        std::free(block);
    }
}

// Under a sanitizer the room is made by its own allocator, whose blocks and shadow memory are
// resident as it sees fit: only glibc's heaps are held to what they make resident, and to being
// opened ahead.
#if defined(__GLIBC__)
constexpr bool kGlibcHeaps = !kUnderSanitizer;
#else
constexpr bool kGlibcHeaps = false;
#endif

} // namespace

// The room is made ahead without being used: the heap serves blocks within it and past it, again
// after a second call and on a heap another thread left, and the process holds no more memory
// for the room itself. Run in a process of its own (below): the resident size is the whole
// process's, which other tests' threads still at work would add to, and the heaps it measures
// must be the ones its own threads left, not ones grown by earlier tests.
TEST(ThreadHeapChild, DISABLED_ReservedRoomServesBlocksWithoutBeingHeld)
{
    std::thread([] {
        const long before = residentBytes();
        ThreadHeap::reserve(size_t(32) << 20);
        const long after = residentBytes();
        ASSERT_GE(before, 0);
        if (kGlibcHeaps) {
            EXPECT_LT(after - before, 8L << 20) << "the reserved room was made resident";
        }
        fillAndCheck(size_t(48) << 20);
        ThreadHeap::reserve(size_t(16) << 20);
        fillAndCheck(size_t(8) << 20);
    }).join();
    // A thread that ended leaves its grown heap to the next thread; the room it gave back stays
    // given back when that thread makes room ahead.
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 400; ++i) {
            blocks.push_back(std::malloc(64 * 1024));
            std::memset(blocks.back(), 1, 64 * 1024);
        }
        for (void* block : blocks)
            std::free(block);
    }).join();
    std::thread([] {
        const long before = residentBytes();
        ThreadHeap::reserve(size_t(8) << 20);
        if (kGlibcHeaps) {
            EXPECT_LT(residentBytes() - before, 8L << 20) << "the room a heap gave back was made resident again";
        }
        fillAndCheck(size_t(4) << 20);
    }).join();
    // Blocks made on one thread and freed on another, as the index's threads hand them on.
    std::vector<void*> handed;
    std::thread([&handed] {
        ThreadHeap::reserve(size_t(8) << 20);
        for (int i = 0; i < 10000; ++i)
            handed.push_back(std::malloc(256));
    }).join();
    for (void* block : handed)
        std::free(block);
}

// Run alone in a process of its own (below), so the thread's heap is a new one rather than one an
// earlier test's thread left, whose room may be open already.
// The first of these threads has a heap just begun, whose first huge page is paged in at once; the
// second takes over the heap the first left.
TEST(ThreadHeapChild, DISABLED_ANewThreadsHeapIsOpenedAhead)
{
    for (const auto firstPages : {ThreadHeap::FirstPages::PagedIn, ThreadHeap::FirstPages::LeftSmall}) {
        std::thread([firstPages] {
            EXPECT_EQ(ThreadHeap::reserve(size_t(8) << 20, firstPages), ThreadHeap::Made::OpenedAhead)
                << "glibc lays a thread's heap out otherwise now: the room is made by allocating, and every "
                   "first use of a page costs a fault again";
            if (firstPages != ThreadHeap::FirstPages::PagedIn)
                return;
            void* probe = std::malloc(1);
            EXPECT_EQ(residentPagesOfHugePage(probe), 512)
                << "the first huge page of a new heap was not paged in: each of its pages costs a fault again";
            std::free(probe);
        }).join();
    }
}

TEST(ThreadHeap, ReservedRoomServesBlocksWithoutBeingHeld)
{
    expectChildTestPasses(u"ThreadHeapChild.DISABLED_ReservedRoomServesBlocksWithoutBeingHeld"_qs);
}

// The room made by allocating still serves, so only this notices when the fast way stops working.
TEST(ThreadHeap, ANewThreadsHeapIsOpenedAheadOnGlibc)
{
    if (!kGlibcHeaps)
        GTEST_SKIP() << "the heap is not glibc's";
    expectChildTestPasses(u"ThreadHeapChild.DISABLED_ANewThreadsHeapIsOpenedAhead"_qs);
}
