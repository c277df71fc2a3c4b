#include "searchclient/VKSearchController.h"
#include "searchclient/ZBHistory.h"

#include <gtest/gtest.h>

// The history a window goes back and forward in, and the type pair every query must carry.

namespace {

TEST(SearchHistory, BackForwardAndAddingAfterGoingBack)
{
    ZBHistory history;
    EXPECT_TRUE(history.currentItem().isNull());
    EXPECT_TRUE(history.backItem().isNull());
    EXPECT_TRUE(history.forwardItem().isNull());
    history.goBack();   // an empty list stays empty
    history.goForward();
    EXPECT_EQ(history.backListCount(), -1);
    EXPECT_EQ(history.forwardListCount(), 0);

    history.addItem("a");
    history.addItem("b");
    history.addItem("c");
    history.goForward();   // at the last item: nothing
    EXPECT_EQ(history.currentItem(), "c");
    history.goBack();
    history.goBack();
    history.goBack();   // at the first item: nothing
    EXPECT_EQ(history.currentItem(), "a");
    EXPECT_EQ(history.backListCount(), 0);
    EXPECT_EQ(history.forwardListCount(), 2);
    EXPECT_EQ(history.forwardItem(), "b");

    // A new state after going back drops the states ahead.
    history.addItem("d");
    EXPECT_EQ(history.count(), 2);
    EXPECT_EQ(history.currentItem(), "d");
    EXPECT_EQ(history.backItem(), "a");
    EXPECT_EQ(history.forwardListCount(), 0);

    // An equal state is kept twice.
    history.addItem("d");
    EXPECT_EQ(history.count(), 3);
    history.clearList();
    EXPECT_EQ(history.count(), 0);
    EXPECT_TRUE(history.currentItem().isNull());
}

TEST(SearchHistory, EnsureUTIAddsOneTypePair)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"con=~", "con=~&uti=tree_public.image&"},
        {"con=~&", "con=~&uti=tree_public.image&"},
        {"", "&uti=tree_public.image&"},
        {"con=~&uti=public.png&", "con=~&uti=public.png&"},
        // A state that begins with its type pair has one already.
        {"uti=public.png&con=~&", "uti=public.png&con=~&"},
        {"q?cmd=tagsList&uti=public.jpeg&", "q?cmd=tagsList&uti=public.jpeg&"},
        // A value that merely ends in "uti" is no type pair.
        {"tag=cuti=x&", "tag=cuti=x&uti=tree_public.image&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VKSearchController::ensureUTIinURL(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
