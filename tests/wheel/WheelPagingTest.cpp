/*
 * These tests cover how the controller works with a loaded window that is only a slice of a longer
 * result list. Reading slots near a window edge posts a notification asking for more data;
 * rangeRequired and wouldBeBetterData tell which window suits the current position; newResults
 * then swaps the window in. Positions and counts refer to the whole list, while an item's number
 * in the results is relative to the window, so the two differ whenever the window does not start
 * at 0.
 */
#include "WheelFixture.h"

#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// Counts "needNewDataNotification" from one controller.
struct NeedNewData {
    int posted = 0;
    int token;
    // The observer is registered for this one controller, so posts from another wheel are not
    // counted. The callback holds this object's address, so an instance must stay where it was
    // built and not be copied.
    explicit NeedNewData(ZBCAController* controller)
    {
        token = NotificationCenter::defaultCenter().addObserver(
            kNeedNewDataNotification, QVariant::fromValue<QObject*>(controller), [this](const Notification&) { ++posted; });
    }
    // Without this the notification centre, which outlives the test, would keep a callback into a
    // dead object. Declaring the counter after the wheel also makes it go first.
    ~NeedNewData() { NotificationCenter::defaultCenter().removeObserver(token); }
};

// 2 rows of 30 columns: 30 visible slots, a reorder margin of 18.
TEST(WheelPaging, DocAtCountAsksForDataNearAnInnerEdgeOfTheWindow)
{
    // With a margin of 18, a window at 9 asks for counts 9 to 26 and is quiet from 27; a window of
    // 181 at 0 asks from 163, which is 181 - 18. An edge that coincides with the start or end of
    // the list does not ask, as there is nothing beyond it to load. Counts outside the list give
    // neither an item nor a request.
    struct Case {
        const char* what;
        int first, loaded, total, count;
        bool posts;
        int expectedItem; // -1: none
    } cases[] = {
        {"before the list", 0, 181, 1000, -1, false, -1},
        {"at the total", 0, 181, 1000, 1000, false, -1},
        {"near the start of a window at 0", 0, 181, 1000, 3, false, 3},
        {"inside the low margin", 9, 181, 1000, 20, true, 20},
        {"past the low margin", 9, 181, 1000, 27, false, 27},
        {"inside the high margin", 0, 181, 1000, 163, true, 163},
        {"just below the high margin", 0, 181, 1000, 162, false, 162},
        {"beyond the window", 0, 181, 1000, 400, true, -1},
        {"window reaching the end", 819, 181, 1000, 999, false, 999},
        {"empty window", 0, 0, 500, 0, true, -1},
    };
    for (const Case& c : cases) {
        WheelFixture wheel;
        wheel.load(c.first, c.loaded, c.total);
        NeedNewData need(wheel.controller.get());
        // A single call can do both: inside a margin the item is returned and the request is
        // posted as well.
        const ZBCAImagePtr item = wheel.controller->docAtCount(c.count);
        EXPECT_EQ(need.posted, c.posts ? 1 : 0) << c.what;
        if (c.expectedItem < 0)
            EXPECT_EQ(item, nullptr) << c.what;
        else
            EXPECT_EQ(item ? item->filePath() : QString(), QStringLiteral("/photos/%1.jpg").arg(c.expectedItem)) << c.what;
    }
}

TEST(WheelPaging, SlotPassAsksForNewDataOnceHoweverManySlotsAsk)
{
    WheelFixture wheel;
    wheel.load(0, 0, 500); // every slot of a valid count asks
    NeedNewData need(wheel.controller.get());
    wheel.controller->updateImages(false, false);
    // A direct docAtCount call posts by itself, as the table above shows, so it is the pass that
    // must fold its many requests into one.
    EXPECT_EQ(need.posted, 1);
    wheel.controller->updateImages(true, false);
    EXPECT_EQ(need.posted, 2) << "and again at the next pass";
    wheel.load(0, 181, 500);
    wheel.controller->updateImages(false, false);
    EXPECT_EQ(need.posted, 2) << "a window around the front asks for nothing";
}

// The expected values fit buckets of 22 results with the 181-long range centred on the bucket's
// middle. Position 100 lies in the bucket starting at 88, whose middle is 99, and 99 - 90 gives 9;
// position 1000.7 gives 990 + 11 - 90 = 911. Below 88 the result would be negative and is held at
// 0. Small movements within a bucket therefore leave the wanted range unchanged.
TEST(WheelPaging, RangeRequiredIsCentredOnTheBucketOfThePosition)
{
    struct Case {
        double position;
        quint32 location;
    } cases[] = {{0, 0}, {87.9, 0}, {88, 9}, {100, 9}, {109.9, 9}, {110, 31}, {1000.7, 911}};
    for (const Case& c : cases) {
        WheelFixture wheel;
        wheel.load(0, 181, 1441); // a scroller pixel per result: positions read back exactly
        wheel.restAt(c.position);
        const ZBCAController::Range range = wheel.controller->rangeRequired();
        EXPECT_EQ(range.location, c.location) << c.position;
        EXPECT_EQ(range.length, 181u) << c.position;
    }
}

TEST(WheelPaging, BetterDataIsLargerOrCentredNearerThePosition)
{
    WheelFixture wheel;
    wheel.load(0, 181, 1441);
    wheel.restAt(300);
    EXPECT_TRUE(wheel.controller->wouldBeBetterData(1000, 182)) << "more items win wherever they are";
    // Equal in size, so the middles decide: 290 is 10 away from position 300, while the loaded
    // middle, 90, is 210 away.
    EXPECT_TRUE(wheel.controller->wouldBeBetterData(200, 181));
    EXPECT_FALSE(wheel.controller->wouldBeBetterData(0, 181)) << "the same window";
    EXPECT_FALSE(wheel.controller->wouldBeBetterData(500, 100));
    // Middles 90 (loaded) and 510 are both 210 from 300: a tie keeps the loaded window.
    EXPECT_FALSE(wheel.controller->wouldBeBetterData(420, 181));
}

TEST(WheelPaging, ShrinkingTotalBelowTheTargetFreezesTheWheelFirst)
{
    WheelFixture wheel;
    wheel.load(0, 181, 1001);
    wheel.controller->updateCentralDoc(800, false);
    wheel.clock.advance(1.0); // mid-spin
    const double drawn = wheel.controller->centralDocPositionNOW();
    // The new last result is 500, below the target of 800, so the running spin would head past the
    // end of the list.
    wheel.controller->newResults(makeItems(0, 181), 0, 501);
    EXPECT_EQ(wheel.controller->bodyLayer()->animationKeys(), QStringList{QStringLiteral("instantWheelAnimationKey")});
    // Frozen at the drawn fraction of the old list: the same marker place, read against the new total.
    wheel.clock.advance(10.0);
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), drawn * 500.0 / 1000.0, 1e-6);
    EXPECT_EQ(wheel.controller->totalResultCount(), 501);

    // A total that shrinks while the wheel heads below the new end does not stop it.
    WheelFixture other;
    other.load(0, 181, 1001);
    other.controller->updateCentralDoc(100, false);
    // The target of 100 still exists in a list of 600, so the spin survives the change of total.
    other.controller->newResults(makeItems(0, 181), 0, 600);
    EXPECT_EQ(other.controller->bodyLayer()->animationKeys(), QStringList{QStringLiteral("spinAnimation")});
}

TEST(WheelPaging, LookupsByPathFollowTheWindow)
{
    WheelFixture wheel;
    auto first = makeItem(1);
    auto second = makeItem(2);
    auto duplicate = makeItem(1);
    auto pathless = makeItem(3);
    pathless->path = QString();
    // The four items take counts 40 to 43 of the whole list.
    wheel.controller->newResults({first, second, duplicate, pathless}, 40, 100);
    EXPECT_EQ(wheel.controller->docForPath(QStringLiteral("/photos/1.jpg")), duplicate) << "the later one wins";
    // The number is found through the path and counted from the window's start: both items share a
    // path, so asking for the first yields the duplicate's index 2, not 0 and not 42.
    EXPECT_EQ(wheel.controller->docNumberInResultsOfDoc(first), 2);
    EXPECT_EQ(wheel.controller->docNumberInResultsOfDoc(pathless), -1);
    EXPECT_EQ(wheel.controller->docForPath(QString()), nullptr);
    EXPECT_EQ(wheel.controller->docAtCount(43), pathless) << "loaded and counted all the same";
    EXPECT_EQ(wheel.controller->numResultsShowing(), 4);

    wheel.controller->setWheelDiameter(2000, QSizeF(200, 200));
    EXPECT_EQ(wheel.controller->numResultsShowing(), 0) << "new geometry empties the window";
    EXPECT_EQ(wheel.controller->docForPath(QStringLiteral("/photos/2.jpg")), nullptr);
}

} // namespace
