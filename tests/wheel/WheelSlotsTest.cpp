/*
 * Drives a wheel controller, built by WheelFixture, through its public calls and checks the layers
 * it fills. A test hands over items, may rest the wheel at a count, and then has a pass fill the
 * slots; docLayerAtCount gives the slot for a count, and its named sublayers hold the image and
 * texts. The WheelSlots tests run passes by hand with updateImages, so their results do not depend
 * on timing. The timer and prompt-pass tests let the event loop start the passes and watch signals
 * and request counts. Items derived from TestItem record, delay or announce their images.
 */
#include "WheelFixture.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/Pictures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The cast is unchecked, so the name must belong to an existing sublayer that really is a
// TextLayer.
QString text(Layer* doc, const char* name)
{
    return static_cast<TextLayer*>(doc->sublayerNamed(QString::fromLatin1(name)))->string();
}

bool hidden(Layer* doc, const QString& name)
{
    return doc->sublayerNamed(name)->isHidden();
}

// An item that records the order in which the pass asks for images.
struct OrderedItem : TestItem {
    // Points at a list owned by the test, which lets the const imageOfSize append to it. It must
    // be set before the first pass, because it is dereferenced without a check.
    QList<int>* order = nullptr;
    int number = 0;
    QImage imageOfSize(QSizeF size) const override
    {
        order->append(number);
        return TestItem::imageOfSize(size);
    }
};

TEST(WheelSlots, PassVisitsTheBackFirstAndTheFrontLast)
{
    WheelFixture wheel; // 60 slots
    QList<int> order;
    QList<ZBCAImagePtr> items;
    for (int i = 0; i < 300; ++i) {
        // The assignment through TestItem copies just the base part of what makeItem returns;
        // order and number belong to the derived type and are filled in separately.
        auto item = std::make_shared<OrderedItem>();
        *static_cast<TestItem*>(item.get()) = *makeItem(i);
        item->order = &order;
        item->number = i;
        items.append(item);
    }
    wheel.controller->newResults(items, 0, 1441);
    wheel.restAt(100);
    wheel.controller->updateImages(false, false);
    // One request per slot: resting at 100, the 60 slots cover counts 71 (100 - 29) to 130 (100 +
    // 30).
    ASSERT_EQ(order.size(), 60);
    // The pass works inwards from both ends in pairs (71 + k, 130 - k). The first two pairs are
    // 71, 130 and 72, 129; the last two, for k = 28 and 29, are 99, 102 and 100, 101.
    EXPECT_EQ(order.mid(0, 4), (QList<int>{71, 130, 72, 129}));
    EXPECT_EQ(order.mid(56), (QList<int>{99, 102, 100, 101}));
    EXPECT_EQ(wheel.controller->docLayerAtCount(100)->valueForKey(QStringLiteral("docNumber")).toInt(), 100);
    EXPECT_EQ(wheel.controller->docLayerAtCount(71)->valueForKey(QStringLiteral("docNumber")).toInt(), 71);
}

TEST(WheelSlots, SlotsBeforeTheFirstResultAreHidden)
{
    WheelFixture wheel;
    wheel.load(0, 40, 40);
    wheel.controller->updateImages(false, false);
    int shown = 0;
    // With the wheel at 0 the 60 slots run from -29 to 30. The 40 results cover 0 to 30 fully, so
    // a slot is hidden here purely for lying before the list: 29 hidden, 31 shown.
    for (int count = -29; count <= 30; ++count) {
        Layer* doc = wheel.controller->docLayerAtCount(count);
        // A hidden slot still carries its negative number, so docNumber alone does not tell
        // whether a slot has a result.
        EXPECT_EQ(doc->valueForKey(QStringLiteral("docNumber")).toInt(), count);
        shown += doc->isHidden() ? 0 : 1;
        EXPECT_EQ(doc->isHidden(), count < 0) << count;
    }
    EXPECT_EQ(shown, 31);
}

TEST(WheelSlots, SlotSizeKeepsTheImagesAspectWithinTheRoomAndAboveTheShadowsMinimum)
{
    // A larger image shrinks whole (no square card with bands); a smaller one keeps its size.
    struct Case {
        QSize image;
        QSizeF doc;
    } cases[] = {{{640, 480}, {200, 150}}, {{16, 16}, {27, 27}}, {{100, 300}, {67, 200}},
                 {{200, 150}, {200, 150}}, {{1000, 100}, {200, 27}}};
    // The expected sizes fit a room of 200 by 200 and never drop below 27 a side. 640x480 shrinks
    // by 200/640 to 200x150, and 100x300 by 200/300 to 66.7x200, rounded to 67. 1000x100 would
    // become 200x20, so its height is raised to 27 and the aspect gives way to the minimum.
    for (const Case& c : cases) {
        WheelFixture wheel;
        wheel.load(0, 1, 1, c.image);
        wheel.controller->updateImages(false, false);
        Layer* doc = wheel.controller->docLayerAtCount(0);
        EXPECT_EQ(doc->bounds().size(), c.doc) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(doc->sublayerNamed(QStringLiteral("imageLayer"))->bounds().size(), c.doc);
        // The pass settles the size, checked above without a layout; the position in the slot is
        // checked after one.
        wheel.layout();
        EXPECT_EQ(doc->frame().center(), doc->superlayer()->bounds().center()) << "centred in its slot";
    }
}

TEST(WheelSlots, TextsAndRatingLayers)
{
    struct Case {
        float rating;
        int shownStars; // 0: none
    } cases[] = {{2.7f, 2}, {0.2f, 0}, {0.9f, 0}, {1.0f, 1}, {5.0f, 5}};
    for (const Case& c : cases) {
        WheelFixture wheel;
        auto item = makeItem(0, QSize(640, 480));
        item->stars = c.rating;
        item->tags = QStringList{QStringLiteral("sea"), QStringLiteral("boat")};
        wheel.controller->newResults({item}, 0, 1);
        wheel.controller->updateImages(false, false);
        Layer* doc = wheel.controller->docLayerAtCount(0);
        // The star layers exclude one another: the layer for the whole part of the rating shows
        // and the other four stay hidden. 2.7 shows layer 2 alone, not 1 and 2, and 0.9 shows none
        // because the fraction is dropped, not rounded.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(hidden(doc, QStringLiteral("ratingLayer%1").arg(n)), n != c.shownStars) << c.rating << " star " << n;
        // The padding is part of the expected text: two spaces on both sides in nameLayer, none in
        // hoveredNameLayer, one before the tags. The image size is split over two layers, and the
        // "x" belongs to the width.
        EXPECT_EQ(text(doc, "nameLayer"), QStringLiteral("  Photo 0  "));
        EXPECT_EQ(text(doc, "hoveredNameLayer"), QStringLiteral("Photo 0"));
        EXPECT_EQ(text(doc, "hoveredTagsLayer"), QStringLiteral(" sea, boat"));
        EXPECT_EQ(text(doc, "widthLayer"), QStringLiteral("640 x"));
        EXPECT_EQ(text(doc, "heightLayer"), QStringLiteral("480"));
    }

    // Without a title the two name layers part ways: nameLayer falls back to "n/a", while the
    // hovered one stays empty and is hidden.
    WheelFixture unnamed;
    auto item = makeItem(0);
    item->title.clear();
    unnamed.controller->newResults({item}, 0, 1);
    unnamed.controller->updateImages(false, false);
    Layer* doc = unnamed.controller->docLayerAtCount(0);
    EXPECT_EQ(text(doc, "nameLayer"), QStringLiteral("  n/a  "));
    EXPECT_TRUE(hidden(doc, QStringLiteral("hoveredNameLayer"))) << "an empty text hides its layer";
}

TEST(WheelSlots, UnforcedPassLeavesTextsUntilTheImageOrTheMetadataChanges)
{
    WheelFixture wheel;
    auto item = makeItem(0);
    wheel.controller->newResults({item}, 0, 1);
    wheel.controller->updateImages(false, false);
    Layer* doc = wheel.controller->docLayerAtCount(0);
    // The controller was given this same shared item, so the change reaches it without any call
    // that would tell it so.
    item->tags = QStringList{QStringLiteral("new")};
    wheel.controller->updateImages(false, false);
    EXPECT_EQ(text(doc, "hoveredTagsLayer"), QString()) << "the same image: nothing refilled";
    // The path has to match the one makeItem(0) gives its item. No pass is run before the next
    // check, so the refill must happen while the notification is being posted.
    NotificationCenter::defaultCenter().postNotification(ZBNotificationDocMetaChanged, QStringLiteral("/photos/0.jpg"));
    EXPECT_EQ(text(doc, "hoveredTagsLayer"), QStringLiteral(" new"));
    item->tags = QStringList{QStringLiteral("newer")};
    NotificationCenter::defaultCenter().postNotification(ZBNotificationDocMetaChanged, QStringLiteral("/elsewhere.jpg"));
    EXPECT_EQ(text(doc, "hoveredTagsLayer"), QStringLiteral(" new")) << "paths not loaded change nothing";
    wheel.controller->updateImages(true, false);
    EXPECT_EQ(text(doc, "hoveredTagsLayer"), QStringLiteral(" newer")) << "a forced pass refills";
}

TEST(WheelSlots, SlotTurningToAnotherResultIsRefilledEvenWithTheSamePlaceholder)
{
    WheelFixture wheel;
    QImage placeholder(200, 150, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::gray);
    auto items = makeItems(0, 200);
    // Copies of one QImage share its data and cache key, so a comparison of images cannot tell
    // these items apart.
    for (auto& item : items)
        std::static_pointer_cast<TestItem>(item)->image = placeholder;
    wheel.controller->newResults(items, 0, 1441);
    wheel.controller->updateImages(false, false);
    // The range moves from -29..30 to 31..90, and the slot that held count 1 now holds 61. If a
    // pass looked at the image alone, that slot would still read "Photo 1".
    wheel.restAt(60); // every slot now shows the result a whole wheel later
    wheel.controller->updateImages(false, false);
    EXPECT_EQ(text(wheel.controller->docLayerAtCount(61), "hoveredNameLayer"), QStringLiteral("Photo 61"));
}

TEST(WheelSlots, SelectionShowsWithinOnePassAndTagIndicatorFollowsTheDefault)
{
    // The defaults are shared by the whole process, so the key is removed at the end. The loop
    // uses EXPECT checks, which do not return early, and the removal is therefore reached even
    // after a failure.
    auto& defaults = UserDefaults::standardUserDefaults();
    for (const bool indicator : {true, false}) {
        defaults.setBool(indicator, QStringLiteral("VKShowTagsIndicator"));
        WheelFixture wheel;
        auto items = makeItems(0, 3);
        std::static_pointer_cast<TestItem>(items[1])->tags = QStringList{QStringLiteral("sea")};
        wheel.controller->newResults(items, 0, 3);
        wheel.controller->updateImages(false, false);
        Layer* tagged = wheel.controller->docLayerAtCount(1);
        EXPECT_EQ(hidden(tagged, QStringLiteral("tagIndicatorLayer")), !indicator);
        EXPECT_TRUE(hidden(wheel.controller->docLayerAtCount(0), QStringLiteral("tagIndicatorLayer"))) << "no tags";

        wheel.controller->setSelections({items[1]}, true);
        wheel.controller->updateImages(false, false);
        EXPECT_EQ(tagged->backgroundColor(), ZBCAController::color(6));
        EXPECT_FALSE(hidden(tagged, QStringLiteral("nameLayer")));
        // Clearing the selection must undo both marks: the background goes back to an invalid
        // colour, meaning none set, and the name is hidden again.
        wheel.controller->setSelections({}, true);
        wheel.controller->updateImages(false, false);
        EXPECT_FALSE(tagged->backgroundColor().isValid());
        EXPECT_TRUE(hidden(tagged, QStringLiteral("nameLayer")));
    }
    defaults.removeObjectForKey(QStringLiteral("VKShowTagsIndicator"));
}

// The slot-update timer rests while nothing changes and every kind of change wakes it.
TEST(WheelSlotTimer, RestsWhileNothingChangesAndWakesOnEveryChange)
{
    WheelFixture wheel;
    wheel.load(0, 200, 1441);
    wheel.restAt(20);
    // Each change has to start from rest, since the wake signal counted below marks the step from
    // resting to running.
    QTRY_VERIFY(wheel.controller->slotUpdatesResting());
    ZBCAController& controller = *wheel.controller;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a spin", [&] { controller.updateCentralDoc(40, false); }},
        {"a cruise", [&] { controller.cruise(5, 2); }},
        {"a stop", [&] { controller.stopAnimationsDeadInTracks(); }},
        {"a selection", [&] { controller.setSelections({controller.resultsArray().at(41)}, true); }},
        {"auto-select", [&] { controller.setAutoSelect(false); }},
        {"new results", [&] { wheel.load(0, 200, 1441); }},
        {"a metadata change", [&] { controller.docMetaChanged(QStringLiteral("/photos/40.jpg")); }},
        {"a paint of the view", [&] { VoskTest::drawnAtScale(wheel.view, 1); }},
    };
    for (const auto& [name, change] : changes) {
        // A new spy in each turn starts at zero, so the count belongs to this change alone. The
        // state is read as soon as the change returns, without waiting for a timer.
        QSignalSpy woke(&controller, &ZBCAController::slotUpdatesWoke);
        change();
        EXPECT_FALSE(controller.slotUpdatesResting()) << name;
        EXPECT_EQ(woke.count(), 1) << name;
        // Moves the fixture's clock on so that a spin or cruise can run out; the wait then brings
        // the wheel back to rest for the next row.
        wheel.clock.advance(10.0);
        QTRY_VERIFY2(controller.slotUpdatesResting(), name);
    }
}

TEST(WheelSlotTimer, KeepsRunningWhileAThumbnailIsOnItsWay)
{
    struct LateItem : TestItem {
        // While this is true the slot counts as unfinished, which must keep the timer running and
        // hold back slotImagesPainted.
        bool onItsWay = true;
        bool awaitsImage() const override { return onItsWay; }
    };
    WheelFixture wheel;
    QList<ZBCAImagePtr> items = makeItems(0, 60);
    auto late = std::make_shared<LateItem>();
    *static_cast<TestItem*>(late.get()) = *makeItem(20);
    items[20] = late;
    // Connected before the results are handed over, so that a signal sent too early would be
    // counted as well.
    QSignalSpy painted(wheel.controller.get(), &ZBCAController::slotImagesPainted);
    wheel.controller->newResults(items, 0, 60);
    wheel.restAt(20);
    // The request count stands in for a pass count: it grows as passes ask the waiting item again.
    const int asked = late->imageRequests;
    // Well past the passes after which a wheel with nothing to do rests.
    QTRY_VERIFY(late->imageRequests > asked + 8);
    EXPECT_FALSE(wheel.controller->slotUpdatesResting());
    VoskTest::drawnAtScale(wheel.view, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.count(), 0) << "a slot still waits for its thumbnail";

    // Nothing is announced here, unlike with ArrivingItem: the passes still running have to find
    // the image by themselves, and then come to rest.
    late->image = photo(20);
    late->onItsWay = false;
    QTRY_VERIFY(wheel.controller->slotUpdatesResting());
    EXPECT_EQ(wheel.controller->docLayerAtCount(20)->sublayerNamed(QStringLiteral("imageLayer"))->contents().cacheKey(),
              late->image.cacheKey())
        << "the arrived thumbnail is shown";
    EXPECT_EQ(painted.count(), 0) << "said only once a paint has shown it";
    VoskTest::drawnAtScale(wheel.view, 1);
    QTRY_COMPARE(painted.count(), 1);
    VoskTest::drawnAtScale(wheel.view, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.count(), 1) << "said once, not at every paint";
}

// Shown as soon as the events at hand are handled: the timed pass comes up to 74 ms later.
TEST(WheelPromptPasses, NewResultsAreShownWithoutWaitingForTheTimer)
{
    WheelFixture wheel;
    // Waits for rest first, so that the results cannot be shown by a timer that was still running
    // from the start.
    QTRY_VERIFY(wheel.controller->slotUpdatesResting());
    const QList<ZBCAImagePtr> items = makeItems(0, 60);
    wheel.controller->newResults(items, 0, 60);
    QCoreApplication::processEvents();
    // At the start of the list the wheel shows counts 0 to 30.
    for (const int count : {0, 15, 30}) {
        Layer* doc = wheel.controller->docLayerAtCount(count);
        EXPECT_EQ(doc->valueForKey(QStringLiteral("docNumber")).toInt(), count);
        // Comparing cache keys checks that the layer holds the item's very image, not one that
        // merely looks alike.
        EXPECT_EQ(doc->sublayerNamed(QStringLiteral("imageLayer"))->contents().cacheKey(),
                  std::static_pointer_cast<TestItem>(items.at(count))->image.cacheKey())
            << count;
    }
}

// An item that can say its image has arrived, as a result item does when its cache tells it.
struct ArrivingItem : TestItem {
    // The image is stored before the announcement, so whoever reacts to it already finds the new
    // one.
    void arrive(QImage arrived)
    {
        image = std::move(arrived);
        announceImageArrived();
    }
};

TEST(WheelPromptPasses, AnArrivedThumbnailIsShownWithoutWaitingForTheTimer)
{
    WheelFixture wheel;
    QList<ZBCAImagePtr> items = makeItems(0, 60);
    QList<std::shared_ptr<ArrivingItem>> arriving;
    // All three lie close to the resting count 20 and so have a slot on the wheel when they
    // arrive.
    for (const int count : {18, 20, 23}) {
        auto item = std::make_shared<ArrivingItem>();
        *static_cast<TestItem*>(item.get()) = *makeItem(count);
        items[count] = item;
        arriving.append(item);
    }
    wheel.controller->newResults(items, 0, 60);
    wheel.restAt(20);
    QTRY_VERIFY(wheel.controller->slotUpdatesResting());
    const auto shown = [&](int count) {
        return wheel.controller->docLayerAtCount(count)->sublayerNamed(QStringLiteral("imageLayer"))->contents().cacheKey();
    };
    // One pass asks this item for its image once, so the difference in its requests counts passes:
    // three arrivals may add just 1.
    const int passesBefore = arriving.front()->imageRequests;
    // Several arrive while the wheel's thread is busy: they are shown together by one pass.
    for (const auto& item : arriving)
        item->arrive(photo(int(items.indexOf(item))));
    QCoreApplication::processEvents();
    for (const auto& item : arriving)
        EXPECT_EQ(shown(int(items.indexOf(item))), item->image.cacheKey()) << qPrintable(item->path);
    EXPECT_EQ(arriving.front()->imageRequests, passesBefore + 1);

    // An item outliving its wheel tells nobody.
    wheel.controller.reset();
    arriving.front()->arrive(photo(1));
    // Gives a pass that might still be queued the chance to run, so that it would show up in the
    // count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(arriving.front()->imageRequests, passesBefore + 1);
}

TEST(WheelSlots, StringsDiffer)
{
    EXPECT_FALSE(ZBCAController::stringsDifferent(QString(), QString()));
    EXPECT_TRUE(ZBCAController::stringsDifferent(QString(), QStringLiteral("")));
    EXPECT_TRUE(ZBCAController::stringsDifferent(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(ZBCAController::stringsDifferent(QStringLiteral("a"), QStringLiteral("a")));
}

} // namespace
