// The palette cloud: its rows and swatch widths, what can be hit, and colour drags.
// Colour numbers used here: 0 black, 7 white, 8-10 greys (row 0); 11-25 reds (row 1), 26-34
// oranges and yellows (row 2), 35-49 greens (row 3), 50-58 cyans (row 4), 59-73 blues (row 5),
// 74-82 purples (row 6).

#include "CloudTestSupport.h"

#include "clouds/VKPaletteRows.h"
#include "clouds/VKPaletteView.h"

#include <gtest/gtest.h>

using CloudTest::item;
using CloudTest::selected;

namespace {

// Reduces a row to its titles, so that a comparison covers both which items are in the row and
// their order.
QStringList titlesOf(const QVariantList& row)
{
    QStringList titles;
    for (const QVariant& each : row)
        titles.append(each.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

// Equal counts make the items equally relevant, so their swatches share a row evenly. Titles may
// repeat, which is how the tests fill one row with many swatches.
QVariantList colours(const QStringList& titles, const QString& count)
{
    QVariantList items;
    for (const QString& title : titles)
        items.append(item(title, count));
    return items;
}

// Records the colour in place of the base's drag, so no real drag and drop runs and each started
// drag leaves one entry.
class DragRecordingPalette : public VKPaletteView {
public:
    using VKPaletteView::VKPaletteView;
    QList<QColor> dragged;

protected:
    void dragColor(const QColor& colour) override { dragged.append(colour); }
};

struct PaletteFixture : testing::Test {
    CloudTest::CloudSection section;
    DragRecordingPalette cloud{&section.controller};

    // The width is set before the height is asked for, and the height before painting. The grab
    // paints the cloud without a visible window, so the tests read drawn items and hits after a
    // paint at the final size.
    void show(const QVariantList& items, int width = 300, int results = 10)
    {
        section.reply(items, {{QStringLiteral("numberOfResults"), results}});
        cloud.dataChanged();
        cloud.resize(width, 10);
        cloud.resize(width, int(cloud.requiredHeightToFitAllTags()));
        cloud.grab();
    }

    // The centre of the first drawn swatch of that title.
    QPointF centreOf(const QString& title) const
    {
        // Searches pixel by pixel through the cloud's own hit test, from the top row down and left
        // to right, so the tests need not know the layout. The half pixel puts each probe in the
        // middle of a pixel, off the edges between swatches.
        for (int y = 0; y < cloud.height(); ++y) {
            for (int x = 0; x < cloud.width(); ++x) {
                const QPointF point(x + 0.5, y + 0.5);
                if (cloud.pointToItem(point).value(QStringLiteral("title")) == title)
                    return cloud.pointToItemRect(point).center();
            }
        }
        // The test goes on with the point (0, 0) after this, so later failures in it may only
        // follow from this one.
        ADD_FAILURE() << "no swatch " << title.toStdString();
        return {};
    }
};

} // namespace

TEST(PaletteRows, EachColourGoesToTheRowOfItsPrimaryInOrder)
{
    VKPaletteRows rows;
    // With no items there are still rows to walk through, each of them empty, and the total
    // relevance is 0.
    rows.setItems({});
    for (const QVariantList& row : rows.mainRows())
        EXPECT_TRUE(row.isEmpty());
    EXPECT_EQ(rows.mostRelevantRowTotalRelevance(), 0.0f);

    // The items come out of order on purpose: 9 before 7, and the similar-colours item last
    // although it has to lead its row.
    rows.setItems({item(QStringLiteral("totalDocs"), QStringLiteral("120")), item(QStringLiteral("9"), QStringLiteral("3")),
                   item(QStringLiteral("7"), QStringLiteral("3")), item(QStringLiteral("alpha"), QStringLiteral("2")),
                   item(QStringLiteral("12"), QStringLiteral("8")), item(QStringLiteral("30"), QStringLiteral("4")),
                   item(QStringLiteral("40"), QStringLiteral("4")), item(QStringLiteral("55"), QStringLiteral("4")),
                   item(QStringLiteral("60"), QStringLiteral("4")), item(QStringLiteral("80"), QStringLiteral("4")),
                   item(QStringLiteral("6"), QStringLiteral("1")), item(QStringLiteral("99"), QStringLiteral("1")),
                   item(QStringLiteral("mauve"), QStringLiteral("1")),
                   selected(item(QStringLiteral("removeGeniusSearch"), QString()))});
    // The first row also takes what has no primary of its own: the two special items, a title that
    // is no number and the number 99. Numbers are sorted within a row, so 7 precedes 9, and 6
    // joins the purples ahead of 80.
    const QStringList expected[] = {
        {"removeGeniusSearch", "alpha", "mauve", "7", "9", "99"}, {"12"}, {"30"}, {"40"}, {"55"}, {"60"}, {"6", "80"},
    };
    for (int row = 0; row < VKPaletteRows::kNumRowsOfColor; ++row)
        EXPECT_EQ(titlesOf(rows.mainRows()[row]), expected[row]) << "row " << row;
    EXPECT_EQ(rows.maxRelevance(), 8.0f);  // the count of documents is no colour
    EXPECT_EQ(rows.minRelevance(), 0.0f);
}

TEST(PaletteRows, SwatchWidthsShareTheUsableWidthByRelevance)
{
    VKPaletteRows rows;
    const QVariantMap genius = selected(item(QStringLiteral("removeGeniusSearch"), QString()));
    rows.setItems({});
    // Without any relevance to share out, a colour falls back to a width of 1, while the
    // similar-colours item keeps its fixed 30.
    EXPECT_EQ(rows.rectWidthForItem(item(QStringLiteral("12"), QStringLiteral("3")), 300), 1.0);
    EXPECT_EQ(rows.rectWidthForItem(genius, 300), 30.0);

    // Counts within 0.01 of each other are equally relevant (0.3): three in the fullest row.
    rows.setItems({item(QStringLiteral("12"), QStringLiteral("0.012")), item(QStringLiteral("13"), QStringLiteral("0.015")),
                   item(QStringLiteral("14"), QStringLiteral("0.012")), item(QStringLiteral("alpha"), QStringLiteral("0.012"))});
    // The reds give 3 x 0.3; transparency lies in the first row with only 0.3, so it does not add
    // to this total.
    EXPECT_NEAR(rows.mostRelevantRowTotalRelevance(), 0.9, 1e-6);
    struct Case {
        const char* name;
        QVariantMap item;
        double totalWidth;
        double width;
    };
    // A width is the item's relevance over the fullest row's total, times the usable width, which
    // is the total less 50 but at least 50. At 250 that is 0.3 / 0.9 x 200 = 66.7; at 60 the
    // remaining 10 is raised to 50, giving 16.7. Transparency at 100 would also get 16.7 and is
    // raised to 50. The last two items have fixed widths whatever the total.
    const Case cases[] = {
        {"a third of the width less 50", item(QStringLiteral("12"), QStringLiteral("0.012")), 250, 200.0 / 3},
        {"at least 50 usable", item(QStringLiteral("12"), QStringLiteral("0.012")), 60, 50.0 / 3},
        {"transparency is at least 50 wide", item(QStringLiteral("alpha"), QStringLiteral("0.012")), 100, 50},
        {"transparency wider when relevant", item(QStringLiteral("alpha"), QStringLiteral("0.012")), 250, 200.0 / 3},
        {"the similar-colours item", genius, 250, 30},
        {"an empty row's stand-in", VKPaletteRows::rowForColorIndexSingleItem(3).value(0).toMap(), 250, 40},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rows.rectWidthForItem(c.item, c.totalWidth), c.width, 1e-4) << c.name;

    // Narrow swatches are widened: w below 15 becomes 4w + 5, never beyond 15.
    QVariantList many = colours(QStringList(200, QStringLiteral("40")), QStringLiteral("0.012"));
    // All 200 items fall into the green row, whose total becomes 200 x 0.3 = 60.
    rows.setItems(many);
    EXPECT_NEAR(rows.rectWidthForItem(many[0].toMap(), 250), 9, 1e-4);  // w = 0.3 / 60 x 200 = 1
    // Twenty items bring the total down to 6. As 4w + 5 reaches 15 at w = 2.5, every width from
    // there up to 15 is drawn 15 wide, and there is no jump where the widening ends.
    many = many.mid(0, 20);
    rows.setItems(many);
    EXPECT_NEAR(rows.rectWidthForItem(many[0].toMap(), 250), 15, 1e-4);  // w = 10: 45, held to 15
}

TEST_F(PaletteFixture, TooFewItemsOrNoResultsShowTheNoItemsTextAndOtherwiseSevenRows)
{
    cloud.setNoItemsString(QStringLiteral("No colours"));
    // The count of documents is an item of the reply too, so this one has two items but a single
    // colour, which is too few.
    show({item(QStringLiteral("totalDocs"), QStringLiteral("3")), item(QStringLiteral("12"), QStringLiteral("3"))});
    EXPECT_TRUE(cloud.hasNoItems());
    EXPECT_EQ(cloud.requiredHeightToFitAllTags(), cloud.noItemsHeight());
    EXPECT_EQ(cloud.numDrawnItems(), 0);

    const QVariantList three = {item(QStringLiteral("totalDocs"), QStringLiteral("3")), item(QStringLiteral("12"), QStringLiteral("3")),
                                item(QStringLiteral("30"), QStringLiteral("1"))};
    // The same three items are shown with 0 and then 3 results, so only the number of results can
    // make the difference.
    show(three, 300, 0);
    EXPECT_TRUE(cloud.hasNoItems());
    show(three, 300, 3);
    EXPECT_FALSE(cloud.hasNoItems());
    // Seven rows of 20, whether or not a row has colours.
    EXPECT_EQ(cloud.requiredHeightToFitAllTags(), 140.0f);
    // Two rows of colours and five stand-ins for the empty rows.
    EXPECT_EQ(cloud.numDrawnItems(), 7);
}

TEST_F(PaletteFixture, AnEmptyRowsStandInOnlyEmptiesTheFilterWhenClicked)
{
    show({item(QStringLiteral("totalDocs"), QStringLiteral("3")), item(QStringLiteral("12"), QStringLiteral("3")),
          item(QStringLiteral("30"), QStringLiteral("1"))});
    const QPointF greens = centreOf(QStringLiteral("3"));
    EXPECT_EQ(cloud.pointToItemRect(greens).width(), 38.0);  // a 40-wide cell less its edges
    // The filter needs some text, or the click's emptying of it could not be seen; the empty
    // search state below shows that nothing was applied as well.
    section.controller.section()->setFilterString(QStringLiteral("x"));
    CloudTest::press(cloud, greens);
    CloudTest::release(cloud, greens);
    EXPECT_TRUE(section.controller.section()->filterString().isEmpty());
    EXPECT_TRUE(section.search.searchStateURL().isEmpty());
}

TEST_F(PaletteFixture, OnlyTheFirstHundredDrawnSwatchesCanBeHit)
{
    // At 3000 wide each of the 120 equal swatches gets 2950 / 120, about 24.6, so the row has room
    // for them all. It is the limit that ends the count, not the width.
    QVariantList items = colours(QStringList(120, QStringLiteral("40")), QStringLiteral("2"));
    items.append(item(QStringLiteral("totalDocs"), QStringLiteral("120")));
    show(items, 3000);
    EXPECT_EQ(cloud.numDrawnItems(), VKPaletteView::kMaxDrawnItems);
}

TEST_F(PaletteFixture, ADragStartsFourPixelsFromAColourAndNeverFromNoColour)
{
    show({item(QStringLiteral("totalDocs"), QStringLiteral("9")), item(QStringLiteral("12"), QStringLiteral("6")),
          item(QStringLiteral("alpha"), QStringLiteral("2")), selected(item(QStringLiteral("removeGeniusSearch"), QString())),
          item(QStringLiteral("60"), QStringLiteral("3"))});
    const QPointF red = centreOf(QStringLiteral("12"));
    struct Case {
        const char* name;
        QPointF from;
        QPointF by;
        bool drags;
    };
    // The distance is taken along each axis by itself: (3, -3) is about 4.2 pixels away in a
    // straight line and still starts no drag, while 4 along one axis is enough.
    const Case cases[] = {
        {"3 across", red, {3, 0}, false},
        {"3 down and across", red, {3, -3}, false},
        {"4 across", red, {4, 0}, true},
        {"4 up", red, {0, -4}, true},
        {"from empty space", {cloud.width() - 2.0, 3}, {0, 10}, false},
        {"from the similar-colours item", centreOf(QStringLiteral("removeGeniusSearch")), {10, 0}, false},
        {"from transparency", centreOf(QStringLiteral("alpha")), {10, 0}, true},
    };
    for (const Case& c : cases) {
        cloud.dragged.clear();
        CloudTest::press(cloud, c.from);
        // Moves in two steps. For the cases 10 pixels long the first step already passes the
        // threshold, so the single entry expected also shows that further movement does not start
        // a second drag.
        CloudTest::drag(cloud, c.from + c.by / 2);
        CloudTest::drag(cloud, c.from + c.by);
        EXPECT_EQ(cloud.dragged.size(), c.drags ? 1 : 0) << c.name;
        // Ends the press, so the next case starts without a button held.
        CloudTest::release(cloud, c.from);
    }
    cloud.dragged.clear();
    CloudTest::press(cloud, red);
    CloudTest::drag(cloud, red + QPointF(5, 0));
    // Stops the test here if nothing was recorded, since the next line reads the first entry.
    ASSERT_EQ(cloud.dragged.size(), 1);
    // The expected colour is made from an item without a count, so the colour has to come from the
    // title alone.
    EXPECT_EQ(cloud.dragged[0], VKPaletteView::colorForItem(item(QStringLiteral("12"), QString())));
    // The drag took the press: coming back to the swatch and letting go applies nothing.
    section.controller.section()->setFilterString(QStringLiteral("x"));
    // Applying an item would empty the filter, so the "x" that remains shows that this release was
    // not taken as a click.
    CloudTest::release(cloud, red);
    EXPECT_EQ(section.controller.section()->filterString(), QStringLiteral("x"));
}

TEST_F(PaletteFixture, TheSimilarColoursItemHasItsOwnTooltip)
{
    show({item(QStringLiteral("totalDocs"), QStringLiteral("9")), item(QStringLiteral("12"), QStringLiteral("6")),
          selected(item(QStringLiteral("removeGeniusSearch"), QString()))});
    // The item is built anew and not taken from the cloud, so it is recognised by what it holds.
    // The fixture sets no templates and no window, so both texts come from the cloud's own
    // defaults.
    EXPECT_EQ(cloud.tooltipForItem(selected(item(QStringLiteral("removeGeniusSearch"), QString()))),
              QStringLiteral("Stop looking for images coloured like the chosen ones"));
    EXPECT_EQ(cloud.tooltipForItem(item(QStringLiteral("12"), QStringLiteral("6"))), QStringLiteral("6 images have this colour"));
}
