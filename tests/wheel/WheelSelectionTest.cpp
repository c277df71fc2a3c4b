/*
 * These tests cover the selection and hover state of the wheel. Selections are changed through the
 * controller by keys, direct calls or auto-select, reported in the order of the loaded window, and
 * announced by a signal before and another after the change. Auto-select and the hover display
 * depend on slot passes, so those tests call updateImages before they look at the outcome. Items
 * are matched with newly loaded ones by path and dictionary, not just by object identity.
 */
#include "WheelFixture.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList paths(const QList<ZBCAImagePtr>& items)
{
    QStringList list;
    for (const auto& item : items)
        list.append(item->filePath());
    return list;
}

QString photoPath(int n)
{
    return QStringLiteral("/photos/%1.jpg").arg(n);
}

// Left and right move by one column, which is 3 counts here, and up and down by one count, which
// may cross into the next column: 104 is the bottom slot of its column and down gives 105, the top
// of the next. A step to a count outside the loaded 100 to 139 is refused even though the list
// itself goes on.
TEST(WheelSelection, KeysMoveWithinAColumnAndAcrossColumns)
{
    WheelFixture wheel(1440, QSize(1440, 700)); // 3 rows
    wheel.load(100, 40, 1000);
    const auto& loaded = wheel.controller->resultsArray();
    struct Case {
        int from;
        int key;
        int expected; // count, or -1
    } cases[] = {
        {104, kRightArrowFunctionKey, 107}, {104, kLeftArrowFunctionKey, 101}, {104, kDownArrowFunctionKey, 105},
        {104, kNextFunctionKey, 105},       {104, kUpArrowFunctionKey, 103},   {104, kPrevFunctionKey, 103},
        {139, kDownArrowFunctionKey, -1},   {100, kUpArrowFunctionKey, -1},    {101, kLeftArrowFunctionKey, -1},
        {104, 'a', -1},
    };
    for (const Case& c : cases) {
        // The array index is relative to the window, so the window's first count of 100 is taken
        // off.
        wheel.controller->setSelections({loaded.at(c.from - 100)}, true);
        EXPECT_EQ(wheel.controller->selectNextDocument(c.key), c.expected) << c.from << " key " << c.key;
        // A refused key returns -1 and leaves the selection as it was.
        const int selected = c.expected >= 0 ? c.expected : c.from;
        EXPECT_EQ(wheel.controller->currentSelectionPaths(), QStringList{photoPath(selected)});
    }
}

TEST(WheelSelection, OrderFollowsTheLoadedWindowWithUnloadedItemsFirst)
{
    WheelFixture wheel;
    wheel.load(0, 10, 100);
    const auto earlier = makeItem(500);
    const auto& loaded = wheel.controller->resultsArray();
    // The items are added out of order on purpose: the result must not depend on the order of
    // selecting.
    wheel.controller->addSelections({loaded.at(7), earlier, loaded.at(2)});
    EXPECT_EQ(paths(wheel.controller->currentSelections()), (QStringList{photoPath(500), photoPath(2), photoPath(7)}));
    EXPECT_EQ(wheel.controller->numberOfSelections(), 3);
    EXPECT_EQ(wheel.controller->singleSelection(), nullptr);
    // A positive offset counts from the last selected item, 7 + 1; zero and negative offsets count
    // from the first.
    EXPECT_EQ(wheel.controller->docNearSelections(1), loaded.at(8));
    EXPECT_EQ(wheel.controller->docNearSelections(-1), nullptr) << "the first selected is not loaded";
    // With the unloaded item gone, the first selected is number 2, which has a place in the
    // window, so offsets of -2 and 0 can be resolved.
    wheel.controller->removeSelections({earlier});
    EXPECT_EQ(wheel.controller->docNearSelections(-2), loaded.at(0));
    EXPECT_EQ(wheel.controller->docNearSelections(0), loaded.at(2));
}

// The second argument of setSelections says whether auto-select is switched off. It must be off,
// and announced, before the selection signal, so that a listener reacting to the new selection
// does not find auto-select still on.
TEST(WheelSelection, SetSelectionsAnnouncesAutoSelectBeforeTheSelection)
{
    WheelFixture wheel;
    wheel.load(0, 10, 100);
    wheel.controller->setAutoSelect(true);
    QStringList order;
    QObject::connect(wheel.controller.get(), &ZBCAController::autoSelectChanged, [&] { order.append("autoSelect"); });
    QObject::connect(wheel.controller.get(), &ZBCAController::currentSelectionsChanged, [&] { order.append("selections"); });
    wheel.controller->setSelections({wheel.controller->resultsArray().at(1)}, false);
    EXPECT_TRUE(wheel.controller->isAutoSelect());
    wheel.controller->setSelections({wheel.controller->resultsArray().at(2)}, true);
    EXPECT_FALSE(wheel.controller->isAutoSelect());
    EXPECT_EQ(order, (QStringList{"selections", "autoSelect", "selections"}));
}

TEST(WheelSelection, ObserversWarnedOfAChangeStillSeeTheOldSelection)
{
    WheelFixture wheel;
    wheel.load(0, 10, 100);
    const auto& loaded = wheel.controller->resultsArray();
    wheel.controller->setSelections({loaded.at(1), loaded.at(2)}, true);
    QList<QStringList> seenWhenWarned;
    // The paths are read inside the handler, since that is the moment under test; reading them
    // afterwards would show the new selection.
    QObject::connect(wheel.controller.get(), &ZBCAController::currentSelectionsWillChange,
                     [&] { seenWhenWarned.append(wheel.controller->currentSelectionPaths()); });
    wheel.controller->setSelections({loaded.at(5)}, true);
    ASSERT_EQ(seenWhenWarned.size(), 1) << "one change, announced once";
    EXPECT_EQ(seenWhenWarned.first(), (QStringList{"/photos/1.jpg", "/photos/2.jpg"}));
    EXPECT_EQ(wheel.controller->currentSelectionPaths(), QStringList{"/photos/5.jpg"});
}

TEST(WheelSelection, NewItemObjectsReplaceSelectedOnesOnlyWhenTheirDictionaryChanged)
{
    WheelFixture wheel;
    wheel.load(0, 10, 100);
    const ZBCAImagePtr selected = wheel.controller->resultsArray().at(3);
    wheel.controller->setSelections({selected}, true);
    QSignalSpy changed(wheel.controller.get(), &ZBCAController::currentSelectionsChanged);
    // The reload builds new objects for the same paths. The selection keeps the old object, so
    // pointer comparison is what tells the two apart.
    wheel.load(0, 10, 100); // equal dictionaries
    EXPECT_EQ(wheel.controller->singleSelection(), selected);
    EXPECT_EQ(changed.count(), 0);

    auto renamed = makeItems(0, 10);
    // The path stays the same and only the dictionary differs, so the item still counts as the
    // selected one but has to be replaced. The cast is unchecked and relies on makeItems creating
    // TestItem objects.
    std::static_pointer_cast<TestItem>(renamed[3])->dict.insert(QStringLiteral("name"), QStringLiteral("new"));
    wheel.controller->newResults(renamed, 0, 100);
    EXPECT_EQ(wheel.controller->singleSelection(), renamed[3]);
    EXPECT_EQ(changed.count(), 1);
}

// Position 12.6 is nearest to count 13, which is index 3 in a window starting at 10, so confusing
// the two kinds of number would select the wrong item.
TEST(WheelSelection, AutoSelectPicksTheFrontResultOnlyAtRest)
{
    WheelFixture wheel;
    wheel.load(10, 40, 1441);
    wheel.restAt(12.6);
    wheel.controller->setAutoSelect(true);
    wheel.controller->updateImages(false, false); // the first pass only notes the position
    // Being at rest can only be judged against an earlier position, hence the second pass.
    wheel.controller->updateImages(false, false);
    EXPECT_EQ(wheel.controller->currentSelectionPaths(), QStringList{photoPath(13)});
    QSignalSpy changed(wheel.controller.get(), &ZBCAController::currentSelectionsChanged);
    wheel.controller->updateImages(false, false);
    EXPECT_EQ(changed.count(), 0) << "the same single selection, in a window not starting at 0";

    // Moving two results per pass is too fast to pick anything.
    wheel.controller->setSelections({}, false);
    wheel.controller->cruise(2.0 / kUpdateImagesInterval, 300);
    // Five passes carry the wheel from 12.6 to 22.6, still well inside the loaded 10 to 49, so a
    // missing item cannot be the reason that nothing is selected.
    for (int pass = 0; pass < 5; ++pass) {
        wheel.clock.advance(kUpdateImagesInterval);
        wheel.controller->updateImages(false, false);
    }
    EXPECT_EQ(wheel.controller->numberOfSelections(), 0);
}

TEST(WheelSelection, FirstAndLastTurnToTheSelectedResult)
{
    WheelFixture wheel;
    wheel.load(200, 50, 1441);
    // First and last mean the ends of the loaded window, 200 and 249, not those of the whole list,
    // whose last result is 1440.
    wheel.controller->selectLastDocument();
    EXPECT_EQ(wheel.controller->currentSelectionPaths(), QStringList{photoPath(249)});
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 249.0, 1e-9);
    wheel.controller->selectFirstDocument();
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 200.0, 1e-9);
}

TEST(WheelSelection, JiggleSwingsOnceEachWay)
{
    // The values are stored in radians; rounding to thousandths of a degree removes conversion
    // noise so that the lists can be compared exactly.
    const auto degrees = [](const KeyframeAnimation& a) {
        QList<double> list;
        for (const QVariant& v : a.values)
            list.append(std::round(v.toDouble() * 180.0 / M_PI * 1000.0) / 1000.0);
        return list;
    };
    const KeyframeAnimation wheelJiggle = ZBCAController::selectionAnimation(2.5f, 0.94f, 0.25f);
    // The return swing is the first one reversed and scaled: 2.5 * 0.94 = 2.35. With 0.1 below,
    // the return swing is left out and one swing leads straight back to 0.
    EXPECT_EQ(degrees(wheelJiggle), (QList<double>{0, 2.5, -2.35, 0}));
    // Four values have three intervals between them, and there is one timing function for each
    // interval.
    EXPECT_EQ(wheelJiggle.timingFunctions,
              (std::vector<TimingFunction>{TimingFunction(TimingFunction::Name::EaseOut),
                                           TimingFunction(TimingFunction::Name::EaseInEaseOut),
                                           TimingFunction(TimingFunction::Name::EaseInEaseOut)}));
    EXPECT_EQ(wheelJiggle.keyPath, QStringLiteral("transform.rotation.z"));
    EXPECT_TRUE(wheelJiggle.removedOnCompletion);
    EXPECT_EQ(degrees(ZBCAController::selectionAnimation(0.1f, 0.94f, 0.25f)), (QList<double>{0, 0.1, 0}));
}

TEST(WheelHover, HoverShowsDetailsAndLeavingRestoresTheSlot)
{
    // The default is switched off so that only hovering can make the tag indicator appear. These
    // defaults are shared by the whole process, so the key is removed again at the end.
    UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("VKShowTagsIndicator"));
    WheelFixture wheel;
    auto items = makeItems(0, 20);
    std::static_pointer_cast<TestItem>(items[0])->tags = QStringList{QStringLiteral("sea")};
    wheel.controller->newResults(items, 0, 20);
    // Selecting the item first brings out the special case in which the name is already shown on
    // its own layer and must not appear twice.
    wheel.controller->setSelections({items[0]}, true);
    wheel.controller->updateImages(true, false);
    Layer* doc = wheel.controller->docLayerAtCount(0);
    // The lambda asks the layer at each call, so the same helper serves before, during and after
    // the hover.
    const auto hidden = [doc](const char* name) { return doc->sublayerNamed(QString::fromLatin1(name))->isHidden(); };
    EXPECT_TRUE(hidden("tagIndicatorLayer")) << "the indicator is off by default here";

    EXPECT_EQ(wheel.controller->updateHoveredDoc(QPointF(720, 140)), items[0]) << "the upper front slot";
    EXPECT_FALSE(hidden("widthLayer"));
    EXPECT_FALSE(hidden("heightLayer"));
    EXPECT_FALSE(hidden("hoveredTagsLayer"));
    EXPECT_TRUE(hidden("hoveredNameLayer")) << "a selected result shows its name on the name layer";
    EXPECT_FALSE(hidden("nameLayer"));
    EXPECT_FALSE(hidden("tagIndicatorLayer")) << "hovered: shown whatever the default";
    EXPECT_EQ(doc->sublayerNamed(QStringLiteral("hoveredTagsLayer"))->backgroundColor(), QColor(Qt::white));

    // A point outside the view hits no slot, which has to end the hover and hide the extra layers
    // again, without waiting for another slot pass.
    EXPECT_EQ(wheel.controller->updateHoveredDoc(QPointF(-100, -100)), nullptr);
    EXPECT_EQ(wheel.controller->currentHoveredOverDocLayer(), nullptr);
    for (const char* name : {"widthLayer", "heightLayer", "hoveredTagsLayer", "hoveredNameLayer", "tagIndicatorLayer"})
        EXPECT_TRUE(hidden(name)) << name;
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("VKShowTagsIndicator"));
}

} // namespace
