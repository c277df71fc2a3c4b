/*
 * Checks the wheel's arithmetic and layer tree without painting: how screen width gives columns
 * and diameter, how height gives rows, how a result's count maps to a slot, and which layers a
 * slot holds. A column is 200 wide with a gap of 20, and most expected numbers follow from that
 * pitch of 220. Slots exist only after a layout, which WheelFixture does unless told otherwise,
 * and they are rebuilt when the row count changes. Tests that touch the shared notification centre
 * or user defaults undo it before they end.
 */
#include "WheelFixture.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "wheel/ZBCAImageLayout.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

TEST(WheelGeometry, ScreenWidthGivesAnEvenColumnCountThatFillsTheCircumference)
{
    // The diameter is columns × 220 / π: 30 × 220 = 6600, and 6600 / π = 2100.85. The fractional
    // counts match a wheel 1.5 screen widths across: 1440 × 1.5 × π / 220 = 30.84. The fraction is
    // dropped and an odd result raised by one, so that each column has another exactly opposite.
    struct Case {
        double screenWidth;
        int columns;
        double diameter;
    } cases[] = {
        {1440, 30, 2100.85}, // 30.84 columns
        {1280, 28, 1960.79}, // 27.4: odd, raised to 28
        {800, 18, 1260.51},  // the offscreen screen: 17.1
    };
    for (const Case& c : cases) {
        WheelFixture wheel(c.screenWidth);
        EXPECT_EQ(wheel.controller->numColumnsPerWheel(), c.columns) << c.screenWidth;
        EXPECT_NEAR(wheel.controller->wheelDiameter(), c.diameter, 0.01) << c.screenWidth;
        EXPECT_EQ(wheel.controller->wheel().size(), size_t(c.columns));
        EXPECT_EQ(wheel.controller->bodyLayer()->sublayers().size(), size_t(c.columns));
        EXPECT_EQ(wheel.controller->spacing(), QSizeF(20, 20));
    }
}

TEST(WheelGeometry, ViewScreenSizesTheWheelWhenNoWidthIsGiven)
{
    // Built without the fixture, since that passes a width. The 18 columns are those of the 800
    // row above.
    LayerHostWidget view;
    view.resize(800, 500);
    ZBCAController controller(&view);
    EXPECT_EQ(controller.numColumnsPerWheel(), 18) << "the offscreen screen is 800 wide";
}

TEST(WheelGeometry, RowsFollowTheBodyHeight)
{
    struct Case {
        int height;
        int rows;
    } cases[] = {{100, 1}, {459, 1}, {460, 2}, {600, 2}, {679, 2}, {680, 3}, {700, 3}};
    // A height of 20 + 220 × rows is needed, one gap more than there are rows: 2 × 200 + 3 × 20 =
    // 460 and 3 × 200 + 4 × 20 = 680. One pixel less loses the row, but even 100, too low for one,
    // keeps a single row.
    for (const Case& c : cases) {
        WheelFixture wheel(1440, QSize(1440, c.height));
        EXPECT_EQ(wheel.controller->numRows(), c.rows) << c.height;
        // Half the wheel faces the viewer: 15 of the 30 columns, so 3 rows show 45 results.
        EXPECT_EQ(wheel.controller->numVisibleDocs(), c.rows * 30 * 0.5);
        EXPECT_EQ(wheel.controller->wheel().front()->sublayers().size(), size_t(c.rows)) << c.height;
    }
}

TEST(WheelGeometry, ColumnsAreCentredInTheBodyAndStandOnTheCylinder)
{
    WheelFixture wheel(1440, QSize(1440, 700));
    const Layer& first = *wheel.controller->wheel().front();
    // Three rows and two gaps make 640, leaving (700 - 640) / 2 = 30 above; across, (1440 - 200) /
    // 2 = 620.
    EXPECT_EQ(first.frame(), QRectF(620, 30, 200, 640)) << "3 rows of 200 with gaps of 20";
    // Column 15 of 30 is half a turn round: its centre lies a diameter behind column 0's.
    const Layer& opposite = *wheel.controller->wheel()[15];
    // Mapping the origin gives the place the transform moves the column to. Half a turn leaves no
    // sideways shift, so x stays 0 and only the depth changes.
    const QVector3D behind = opposite.transform().map(QVector3D(0, 0, 0));
    EXPECT_NEAR(behind.z(), -wheel.controller->wheelDiameter() / 2, 0.01);
    EXPECT_NEAR(behind.x(), 0.0, 0.01);
}

TEST(WheelGeometry, CountsMapToRowsAndColumns)
{
    WheelFixture wheel(1440, QSize(1440, 700)); // 3 rows
    struct Case {
        // Division rounds down, also below zero: with 3 rows, -4 is column -2, row 2, because -2 ×
        // 3 + 2 = -4. Plain C++ division would give -1 for both. The column is not wrapped: 90
        // gives 30, one past the last.
        int count, column, row;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {7, 2, 1}, {-1, -1, 2}, {-3, -1, 0}, {-4, -2, 2}, {89, 29, 2}, {90, 30, 0}};
    for (const Case& c : cases) {
        // A value no case expects, so a function that left the column unset would be caught.
        int column = 12345;
        EXPECT_EQ(wheel.controller->itemNumberToRow(c.count, &column), c.row) << c.count;
        EXPECT_EQ(column, c.column) << c.count;
    }
    const auto& columns = wheel.controller->wheel();
    // Here the wrapping takes place, in both directions: -1 is column 29 and 61 is column 1.
    EXPECT_EQ(wheel.controller->getColumnLayer(-1), columns.back().get());
    EXPECT_EQ(wheel.controller->getColumnLayer(30), columns.front().get());
    EXPECT_EQ(wheel.controller->getColumnLayer(61), columns[1].get());

    // Count 91 shows in column 30 mod 30 = 0, row 1: the "doc" layer of that slot.
    Layer* doc = wheel.controller->docLayerAtCount(91);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->name(), QStringLiteral("doc"));
    // A column's direct children are the slot backgrounds, one for each row; the doc layer sits
    // inside the one for row 1.
    EXPECT_EQ(doc->superlayer(), columns.front()->sublayers()[1].get());
    EXPECT_EQ(wheel.controller->docLayerAtCount(1), doc) << "counts a whole wheel apart share a slot";
}

TEST(WheelGeometry, NoSlotsBeforeTheFirstLayout)
{
    // The last argument skips the layout, so the columns have no slots and a lookup must give null
    // instead of indexing into nothing.
    WheelFixture wheel(1440, QSize(1440, 500), false);
    EXPECT_EQ(wheel.controller->docLayerAtCount(0), nullptr);
    wheel.layout();
    EXPECT_NE(wheel.controller->docLayerAtCount(0), nullptr);
}

TEST(WheelGeometry, SharedColoursIncludeTheLightenedSelectionColour)
{
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight).toRgb();
    const QColor selected = ZBCAController::color(6);
    // Each channel moves a third of the way to white: 0.5 becomes (2 × 0.5 + 1) / 3 = 0.667. The
    // tolerance absorbs the rounding of stored colour channels.
    EXPECT_NEAR(selected.redF(), (2 * highlight.redF() + 1) / 3, 0.002);
    EXPECT_NEAR(selected.greenF(), (2 * highlight.greenF() + 1) / 3, 0.002);
    EXPECT_NEAR(selected.blueF(), (2 * highlight.blueF() + 1) / 3, 0.002);
    EXPECT_EQ(selected.alphaF(), 1.0f);
    EXPECT_EQ(ZBCAController::color(3), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(ZBCAController::color(5).alpha(), 0);
}

TEST(WheelLayout, WidthChangeMovesColumnsAndRowChangeRebuildsEverySlotOnce)
{
    WheelFixture wheel(1440, QSize(1440, 500));
    Layer* slot = wheel.controller->wheel()[3]->sublayers()[0].get();
    int posted = 0;
    // Naming this wheel's body layer as the object keeps notifications about other wheels out of
    // the count.
    const int token = NotificationCenter::defaultCenter().addObserver(
        ZBNotificationNumRowsInWheelChanged, wheelLayerObject(wheel.controller->bodyLayer()),
        [&](const Notification&) { ++posted; });

    wheel.view.resize(1000, 500);
    wheel.view.layerAt(QPointF(0, 0)); // fits the root and lays out
    EXPECT_EQ(wheel.controller->wheel()[3]->sublayers()[0].get(), slot) << "the slots stay";
    // The position is the column's centre, half the new width of 1000.
    EXPECT_EQ(wheel.controller->wheel()[3]->position().x(), 500.0);
    EXPECT_EQ(posted, 0);

    // The height goes from 500, which holds 2 rows, to 700, which holds 3; that change is what
    // forces new slots.
    wheel.view.resize(1000, 700);
    wheel.view.layerAt(QPointF(0, 0));
    EXPECT_NE(wheel.controller->wheel()[3]->sublayers()[0].get(), slot);
    for (const auto& column : wheel.controller->wheel())
        EXPECT_EQ(column->sublayers().size(), 3u);
    // One notification for the whole rebuild, not one for each of the 30 columns.
    EXPECT_EQ(posted, 1);
    // The observer writes to a local variable, so it must be gone before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(WheelLayout, SlotTreeHoldsTheNamedLayersInOrder)
{
    ZBCAImageLayout layout;
    const auto slot = layout.docLayer();
    EXPECT_EQ(slot->name(), QStringLiteral("docBackground"));
    EXPECT_FALSE(slot->isDoubleSided());
    ASSERT_EQ(slot->sublayers().size(), 1u);
    const Layer& doc = *slot->sublayers().front();
    EXPECT_EQ(doc.name(), QStringLiteral("doc"));
    EXPECT_TRUE(doc.isHidden());
    // A new slot shows no result: its doc layer is hidden and carries -1, which is no valid place
    // in the list.
    EXPECT_EQ(doc.valueForKey(QStringLiteral("docNumber")).toInt(), -1);
    QStringList names;
    for (const auto& layer : doc.sublayers())
        names.append(layer->name());
    const QString shadow = QStringLiteral("edgeShadow");
    const QStringList expected{QStringLiteral("imageLayer"), shadow, shadow, shadow, shadow, shadow, shadow, shadow, shadow,
                               QStringLiteral("tagIndicatorLayer"), QStringLiteral("ratingLayer1"),
                               QStringLiteral("ratingLayer2"), QStringLiteral("ratingLayer3"),
                               QStringLiteral("ratingLayer4"), QStringLiteral("ratingLayer5"),
                               QStringLiteral("hoveredTagsLayer"), QStringLiteral("hoveredNameLayer"),
                               QStringLiteral("nameLayer"), QStringLiteral("widthLayer"), QStringLiteral("heightLayer")};
    EXPECT_EQ(names, expected) << "the image, eight shadow pieces, then the markers and texts";
}

TEST(WheelLayout, RatingImagesAndTextColours)
{
    ZBCAImageLayout layout;
    // Only ratings from 1 to 5 have a picture; 0 and 6 lie just outside and give a null image.
    // Stars are stacked, so 3 of size 9 make an image 9 wide and 27 high.
    EXPECT_TRUE(layout.getRatingImage(0, 9).isNull());
    EXPECT_TRUE(layout.getRatingImage(6, 9).isNull());
    EXPECT_EQ(layout.getRatingImage(3, 9).size(), QSize(9, 27));

    // Translucent black on light, white on dark (0.5 and below), made just opaque enough for a
    // contrast of 7:1 where any can, so that small antialiased text keeps 4.5:1.
    auto& defaults = UserDefaults::standardUserDefaults();
    // The two greys straddle the threshold: 127 / 255 = 0.498 takes white text and 128 / 255 =
    // 0.502 takes black. The green's channels average only 0.4, yet it must count as light, so a
    // plain average would fail this row.
    struct Case {
        QColor background;
        QColor shade;
    } cases[] = {
        {Qt::white, Qt::black},
        {QColor::fromRgb(127, 127, 127), Qt::white},
        {QColor::fromRgb(128, 128, 128), Qt::black},
        {QColor::fromRgbF(0.2f, 0.9f, 0.1f), Qt::black},
        {QColor::fromRgb(34, 36, 40), Qt::white},
    };
    // Contrast has to be taken from the colour the eye gets, so the text is first blended over the
    // background: black at alpha 0.6 on white is seen as 0.4 grey.
    const auto contrastOver = [](QColor text, const QColor& background) {
        const double a = text.alphaF();
        const QColor seen = QColor::fromRgbF(float(text.redF() * a + background.redF() * (1 - a)),
                                             float(text.greenF() * a + background.greenF() * (1 - a)),
                                             float(text.blueF() * a + background.blueF() * (1 - a)));
        return ZBCAImageLayout::contrastRatio(ZBCAImageLayout::relativeLuminance(seen),
                                              ZBCAImageLayout::relativeLuminance(background));
    };
    for (const Case& c : cases) {
        // The function under test takes no argument and reads the background from the defaults, so
        // the row's colour must be stored before the call.
        defaults.setObject(zbUserDefaultsDataForColor(c.background), QStringLiteral("VKResultsBackgroundColour"));
        const QColor text = ZBCAImageLayout::textLayerColourByAnalyzingBackgroundColour();
        const std::string name = c.background.name().toStdString();
        // The mask drops the alpha byte, which varies with the background and is checked
        // separately.
        EXPECT_EQ(text.rgb() & 0xffffff, c.shade.rgb() & 0xffffff) << name;
        EXPECT_GE(text.alphaF(), 0.5f) << name;
        EXPECT_TRUE(contrastOver(text, c.background) >= 7.0 || text.alphaF() == 1.0f) << name;
        QColor fainter = text;
        // Takes away a little more than rounding could explain. Unless the alpha is already at its
        // floor of 0.5, this fainter text must miss 7:1, which pins the chosen alpha to within
        // 0.06 of the least that will do.
        fainter.setAlphaF(text.alphaF() - 0.06f);
        EXPECT_TRUE(text.alphaF() <= 0.5f || contrastOver(fainter, c.background) < 7.0) << "no stronger than needed: " << name;
    }
    // The defaults are shared by the process; left in place, the last row's dark colour would
    // reach wheels built by later tests.
    defaults.removeObjectForKey(QStringLiteral("VKResultsBackgroundColour"));
}

} // namespace
