// The cloud base: clicks, menus, tooltips, the path bar and the no-items texts, through a cloud
// that lays its section's items in one row of 60 x 20 cells, 10 apart.

#include "CloudTestSupport.h"
#include "controls/ControlsTestSupport.h"

#include "controls/CalloutWindow.h"

#include <QMenu>

#include <gtest/gtest.h>

using CloudTest::item;

namespace {

// The least a cloud needs to be tested: it keeps its own copy of the section's items, refreshed
// only in dataChanged, and lays them out with no painting. Both hit tests go through indexAt, so
// the item and the rectangle reported for a point always belong together.
class RowCloud : public VKCloudView {
public:
    using VKCloudView::VKCloudView;
    QVariantList items;

    // Static, so tests can work out points without a cloud. Cell 1 spans x 70 to 130; the strip
    // from 60 to 70 before it belongs to no item.
    static QRectF cell(int index) { return QRectF(index * 70, 0, 60, 20); }
    void dataChanged() override { items = sectionItems(); }
    QVariantMap pointToItem(QPointF point) const override
    {
        const int index = indexAt(point);
        return index < 0 ? QVariantMap() : items[index].toMap();
    }
    QRectF pointToItemRect(QPointF point) const override
    {
        const int index = indexAt(point);
        return index < 0 ? QRectF() : cell(index);
    }

private:
    // Gives -1 between cells, below the row and while no items were taken over; the two callers
    // turn that into an empty map and an empty rectangle, which stand for "no item here".
    int indexAt(QPointF point) const
    {
        for (int i = 0; i < items.size(); ++i) {
            if (cell(i).contains(point))
                return i;
        }
        return -1;
    }
};

// The cloud keeps pointers to the section's controller and to the window, so it is declared last:
// members are destroyed in reverse order and the cloud goes first.
struct CloudViewFixture : testing::Test {
    CloudTest::CloudSection section;
    CloudTest::RecordingWindow window;
    RowCloud cloud{&section.controller};

    CloudViewFixture()
    {
        cloud.resize(300, 40);
        cloud.setCloudWindow(&window);
        // The four templates start differently, so a tooltip's text tells which one was chosen. %1
        // takes the count and %2 the title.
        cloud.setStatusTemplateStringNone(QStringLiteral("none: %2"));
        cloud.setStatusTemplateStringOne(QStringLiteral("one: %2"));
        cloud.setStatusTemplateString(QStringLiteral("%1 of %2"));
        cloud.setStatusTemplateStringAll(QStringLiteral("all %1: %2"));
    }

    // The order matters: the section must hold the reply before dataChanged, because the cloud
    // copies the items at that moment.
    void show(const QVariantList& items, const QVariantMap& more = {})
    {
        section.reply(items, more);
        cloud.dataChanged();
    }
};

// Keeps the item it was asked about, so an askedFor that is still empty proves that the cloud
// never called it.
struct MenuDelegate : VKCloudViewDelegate {
    QVariantMap askedFor;
    std::unique_ptr<QMenu> cloudViewMenuForItem(VKCloudView*, const QVariantMap& item) override
    {
        askedFor = item;
        auto menu = std::make_unique<QMenu>();
        menu->addAction(item.value(QStringLiteral("title")).toString());
        return menu;
    }
};

} // namespace

TEST_F(CloudViewFixture, AClickAppliesTheItemOnlyWhenPressAndReleaseMeetOnIt)
{
    show({item(QStringLiteral("beach"), QStringLiteral("4")), item(QStringLiteral("Bern"), QStringLiteral("2"))});
    const QPointF beach = RowCloud::cell(0).center();
    const QPointF bern = RowCloud::cell(1).center();
    const QPointF empty(250, 30);
    struct Case {
        const char* name;
        QPointF pressAt, releaseAt;
        const char* applied;  // the state the window has afterwards; "" for none
    };
    // The first release lands at (50, 15), away from the press at (30, 10) but inside the same 60
    // x 20 cell: the item has to match, not the point.
    const Case cases[] = {
        {"same item", beach, beach + QPointF(20, 5), "state=beach&"},
        {"another item", beach, bern, ""},
        {"item to empty space", bern, empty, ""},
        {"empty space to item", empty, bern, ""},
        {"empty space", empty, empty, ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own search and cloud, so a state applied by one click cannot make a
        // later case pass.
        CloudTest::CloudSection fresh;
        RowCloud probe(&fresh.controller);
        fresh.reply({item(QStringLiteral("beach"), QStringLiteral("4")), item(QStringLiteral("Bern"), QStringLiteral("2"))});
        probe.dataChanged();
        // A filter must be set before the click, or emptying it could not be told from leaving it
        // alone.
        fresh.controller.section()->setFilterString(QStringLiteral("be"));
        CloudTest::press(probe, c.pressAt);
        CloudTest::release(probe, c.releaseAt);
        const QString state = fresh.search.searchStateURL();
        // For "" the first character is the terminating zero, so the check turns into "no state at
        // all". Otherwise only the start is compared, as the state may hold more after the item's
        // part.
        EXPECT_TRUE(*c.applied ? state.startsWith(QString::fromLatin1(c.applied)) : state.isEmpty()) << c.name << " " << state.toStdString();
        // Applying an item empties the filter; a click that applies nothing leaves it.
        EXPECT_EQ(fresh.controller.section()->filterString().isEmpty(), *c.applied != 0) << c.name;
    }
}

TEST_F(CloudViewFixture, TheTooltipTemplateFollowsTheCountAndTheItemsOwnStatus)
{
    struct Case {
        const char* name;
        QVariantMap item;
        int results;
        const char* expected;
    };
    // Where two templates could fit, the cases fix which one wins: 0 of 0 results is "none" and
    // not "all", and 1 of 1 is "all" and not "one". An item's own status goes before all of them,
    // even at count 0. Text put into a template is not searched for placeholders again, so a title
    // such as "50%3 off %1" comes out unchanged.
    const Case cases[] = {
        {"count 0", item(QStringLiteral("blurry"), QStringLiteral("0")), 5, "none: blurry"},
        {"no count", item(QStringLiteral("blurry"), QString()), 5, "none: blurry"},
        {"count 1", item(QStringLiteral("Bern"), QStringLiteral("1")), 5, "one: Bern"},
        {"count 1 of 1 result", item(QStringLiteral("Bern"), QStringLiteral("1")), 1, "all 1: Bern"},
        {"count of every result", item(QStringLiteral("sea"), QStringLiteral("5")), 5, "all 5: sea"},
        {"some", item(QStringLiteral("sea"), QStringLiteral("3")), 5, "3 of sea"},
        {"fractional count", item(QStringLiteral("sea"), QStringLiteral("3.8")), 5, "3.8 of sea"},
        {"count 0 of no result", item(QStringLiteral("sea"), QStringLiteral("0")), 0, "none: sea"},
        {"own status", item(QStringLiteral("sea"), QStringLiteral("0"), {{QStringLiteral("status"), QStringLiteral("own %2 (%1)")}}), 5,
         "own sea (0)"},
        {"placeholder in the title kept", item(QStringLiteral("50%3 off %1"), QStringLiteral("2")), 5, "2 of 50%3 off %1"},
    };
    for (const Case& c : cases) {
        // The cloud asks its window for the number of results, so this has to be set before the
        // tooltip is built.
        window.results = c.results;
        EXPECT_EQ(cloud.tooltipForItem(c.item), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(CloudViewFixture, APathLongerThanFortyCharactersKeepsItsLastThirtyFour)
{
    // Only the general template needs replacing: the count is 2 and the window still reports 0
    // results, so neither "none", "one" nor "all" applies.
    cloud.setStatusTemplateString(QStringLiteral("%2 in %3"));
    const QString home = QDir::homePath();
    const QString forty = QStringLiteral("/srv/photos/2023/summer/lisbon/day-three");
    const QString fortyOne = forty + QLatin1Char('s');
    ASSERT_EQ(forty.size(), 40);
    const auto tip = [&](const QString& path) {
        // The title is itself "%3", which shows that the path goes into the template's placeholder
        // and not into the title.
        return cloud.tooltipForItem(item(QStringLiteral("%3"), QStringLiteral("2"), {{QStringLiteral("filePath"), path}}));
    };
    EXPECT_EQ(tip(forty), QStringLiteral("%3 in ") + forty);
    // The 41 characters lose their first 7, "/srv/ph", and with the three dots the result is 37
    // long.
    EXPECT_EQ(tip(fortyOne), QStringLiteral("%3 in ...") + fortyOne.right(34));
    EXPECT_EQ(tip(home + QStringLiteral("/Pictures/cats")), QStringLiteral("%3 in ~/Pictures/cats"));
    EXPECT_EQ(tip(QString()), QStringLiteral("%3 in "));
}

TEST_F(CloudViewFixture, TheNoItemsTextFollowsTheSearchAndTheFilter)
{
    cloud.setNoItemsString(QStringLiteral("No tags"));
    cloud.setNoItemsFilteredString(QStringLiteral("No tag matches \"%1\""));
    cloud.setNoItemsStringStillSearching(QStringLiteral("Searching..."));
    show({});
    EXPECT_EQ(cloud.stringToDisplayWhenNoItems(), QStringLiteral("No tags"));
    // The filter holds a placeholder of its own, which must appear in the text as typed.
    section.controller.section()->setFilterString(QStringLiteral("%1x"));
    show({});
    EXPECT_EQ(cloud.stringToDisplayWhenNoItems(), QStringLiteral("No tag matches \"%1x\""));
    // The filter is still set here, so this also shows that an unfinished search goes before the
    // filtered text.
    show({}, {{QStringLiteral("searchdone"), false}});
    EXPECT_EQ(cloud.stringToDisplayWhenNoItems(), QStringLiteral("Searching..."));
    EXPECT_GT(cloud.noItemsHeight(), 0.0f);
}

TEST_F(CloudViewFixture, OnlyTheDelegateGivesAMenuAndOnlyOverAnItem)
{
    show({item(QStringLiteral("Lisbon"), QStringLiteral("3"))});
    EXPECT_EQ(cloud.menuForEvent(RowCloud::cell(0).center()), nullptr);
    MenuDelegate delegate;
    cloud.setDelegate(&delegate);
    EXPECT_EQ(cloud.menuForEvent(QPointF(250, 30)), nullptr);
    // Over empty space the delegate is not even asked; the null menu is the cloud's own answer.
    EXPECT_TRUE(delegate.askedFor.isEmpty());
    const std::unique_ptr<QMenu> menu = cloud.menuForEvent(RowCloud::cell(0).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Lisbon"));
}

TEST_F(CloudViewFixture, HoverShowsTheTooltipUnderTheItemAndItsPathAndLeavingHidesIt)
{
    QWidget host;
    host.resize(400, 200);
    // The host owns this cloud and deletes it. The fixture's cloud has no parent and is never
    // shown, while the tooltip's placing is checked here in a window that is.
    auto* hovered = new RowCloud(&section.controller, &host);
    hovered->setGeometry(20, 30, 300, 40);
    hovered->setCloudWindow(&window);
    hovered->setStatusTemplateString(QStringLiteral("%1 of %2"));
    ASSERT_TRUE(ControlsTest::showActive(host));
    // With 9 results a count of 3 is neither one nor all, so the single template set above is the
    // one used.
    window.results = 9;
    const QVariantMap folder = item(QStringLiteral("cats"), QStringLiteral("3"), {{QStringLiteral("filePath"), QStringLiteral("/srv/cats")}});
    section.reply({folder, item(QStringLiteral("dogs"), QStringLiteral("3")), item(QStringLiteral("dogs"), QStringLiteral("3"))});
    hovered->dataChanged();
    // Hides the fixture's member of the same name, so that the steps below cannot reach the wrong
    // cloud.
    RowCloud& cloud = *hovered;

    CloudTest::hover(cloud, RowCloud::cell(0).center());
    EXPECT_EQ(window.tooltip.toolTipString(), QStringLiteral("3 of cats"));
    EXPECT_EQ(window.paths.last(), QStringLiteral("/srv/cats"));
    ASSERT_NE(window.tooltip.window(), nullptr);
    const QPoint placedAt = window.tooltip.window()->pos();

    // Within the item, the tooltip stays where it was put.
    CloudTest::hover(cloud, RowCloud::cell(0).topLeft() + QPointF(2, 2));
    EXPECT_EQ(window.tooltip.window()->pos(), placedAt);

    CloudTest::hover(cloud, RowCloud::cell(1).center());
    EXPECT_EQ(window.tooltip.toolTipString(), QStringLiteral("3 of dogs"));
    EXPECT_EQ(window.paths.last(), QStringLiteral("<none>"));
    const QPoint dogsAt = window.tooltip.window()->pos();
    EXPECT_NE(dogsAt, placedAt);
    // Another item with the same text does not move it either.
    CloudTest::hover(cloud, RowCloud::cell(2).center());
    EXPECT_EQ(window.tooltip.window()->pos(), dogsAt);

    CloudTest::hover(cloud, QPointF(280, 35));
    // A hidden tooltip is recognised by its text, a single space.
    EXPECT_EQ(window.tooltip.toolTipString(), QStringLiteral(" "));
    // Brings the tooltip back first; otherwise the check after leaving would pass on the text left
    // by the step before.
    CloudTest::hover(cloud, RowCloud::cell(0).center());
    ControlsTest::leave(cloud);
    EXPECT_EQ(window.tooltip.toolTipString(), QStringLiteral(" "));
}
