/*
 * Feeds a queue of pending changes with made-up time points, so nothing sleeps and the due time
 * can be checked exactly. Repeated paths fold into one entry, and taking everything returns the
 * entries in first-seen order and leaves the queue empty.
 */
#include "platform/mdindex/live/MDLivePending.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Entries = std::vector<MDLivePending::Entry>;

TEST(MDLivePendingTest, BurstOfOnePathIsOneChangeDueOneDelayAfterTheFirst)
{
    const auto t0 = std::chrono::steady_clock::time_point(10s);
    MDLivePending pending(50ms);
    EXPECT_FALSE(pending.dueTime());
    // The adds run from t0 to t0 + 9.9 ms, all inside the 50 ms window the first one opened.
    for (int i = 0; i < 100; ++i)
        pending.add(u"/r/a"_qs, MDLiveAction::Changed, t0 + std::chrono::microseconds(i * 100));
    EXPECT_EQ(pending.dueTime(), t0 + 50ms) << "later writes must not push the window out";
    EXPECT_EQ(pending.takeAll(), Entries({{u"/r/a"_qs, MDLiveAction::Changed}}));
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_FALSE(pending.dueTime());
}

TEST(MDLivePendingTest, LaterActionsReplaceEarlierOnesInFirstSeenOrder)
{
    const auto t0 = std::chrono::steady_clock::time_point(10s);
    MDLivePending pending(50ms);
    pending.add(u"/r/gone"_qs, MDLiveAction::Changed, t0);
    pending.add(u"/r/dir"_qs, MDLiveAction::FolderTree, t0);
    pending.add(u"/r/back"_qs, MDLiveAction::Removed, t0);
    pending.add(u"/r/gone"_qs, MDLiveAction::Removed, t0);        // written, then deleted
    pending.add(u"/r/dir"_qs, MDLiveAction::Changed, t0);         // must still be re-listed
    pending.add(u"/r/back"_qs, MDLiveAction::Changed, t0);        // deleted, then made again
    // gone keeps first place although Removed replaced its Changed; dir stays FolderTree, because
    // a plain Changed would lose the re-listing.
    EXPECT_EQ(pending.takeAll(), Entries({{u"/r/gone"_qs, MDLiveAction::Removed},
                                          {u"/r/dir"_qs, MDLiveAction::FolderTree},
                                          {u"/r/back"_qs, MDLiveAction::Changed}}));
}

} // namespace
