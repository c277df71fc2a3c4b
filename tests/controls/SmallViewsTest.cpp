/*
 * Checks where a piece lands over a view, how menu items are ordered and how a line view paints.
 * The first test compares points computed from plain rectangles, the second moves real widgets and
 * reads their geometry back. No widget here is shown, since setting geometry and grab() work on
 * hidden ones too.
 */
#include "controls/NSMenuItemRusksAdditions.h"
#include "controls/NSWindowRusksAdditions.h"
#include "controls/SmallViews.h"

#include <QAction>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct PlacedEdges {
    int left, top, right, bottom;
};

// QRect::right() and bottom() name the last pixel inside, one short of the edge, so the edges are
// summed from origin and size: 200 wide at x 200 ends at 400, not 399.
PlacedEdges edgesOf(QPoint topLeft, QSize size)
{
    const QRect r(topLeft, size);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

TEST(WindowPlacement, PlacesAPieceOverAViewByItsEdges)
{
    // A view 400 wide and 300 high at (100, 50): top edge 50, bottom edge 350.
    const QRect view(100, 50, 400, 300);
    // Half the spare width goes to the left: 100 + (400 - 200) / 2 = 200. A fraction places the
    // bottom edge: 0.25 of 300 is 75, so bottom 125 and top 85.
    const QSize piece(200, 40);
    struct Case {
        const char* name;
        QPoint placed;
        PlacedEdges expected;
    } cases[] = {
        {"50 above the bottom", centreOverViewFromBottom(view, piece, 50), {200, 260, 400, 300}},
        {"on the bottom edge", centreOverViewFromBottom(view, piece, 0), {200, 310, 400, 350}},
        {"centred", centreOverView(view, piece), {200, 180, 400, 220}},
        {"fraction 0: bottom on the top edge", centreOverViewPercentFromTop(view, piece, 0.0), {200, 10, 400, 50}},
        {"fraction 0.25: a quarter down", centreOverViewPercentFromTop(view, piece, 0.25), {200, 85, 400, 125}},
        {"fraction 1: bottom on the bottom edge", centreOverViewPercentFromTop(view, piece, 1.0), {200, 310, 400, 350}},
    };
    for (const Case& c : cases) {
        const PlacedEdges got = edgesOf(c.placed, piece);
        EXPECT_EQ(got.left, c.expected.left) << c.name;
        EXPECT_EQ(got.top, c.expected.top) << c.name;
        EXPECT_EQ(got.right, c.expected.right) << c.name;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.name;
    }
}

TEST(WindowPlacement, MovesAnOverlayInItsParentsCoordinates)
{
    QWidget window;
    window.resize(600, 400);
    QWidget view(&window);
    view.setGeometry(100, 60, 400, 300);
    QWidget overlay(&window);
    overlay.resize(200, 40);
    // The overlay is the view's sibling, so the view's own offset of 60 counts: 0.2 of 300 puts
    // the bottom at 120.
    centreWindowOverViewPercentFromTop(overlay, view, 0.2);
    EXPECT_EQ(overlay.geometry(), QRect(200, 60 + 60 - 40, 200, 40));
    centreWindowNewBottomOfView(overlay, view);
    EXPECT_EQ(overlay.geometry().bottom() + 1, 360 - 50);
}

TEST(MenuItemOrder, NumbersByValueAndCaseIgnored)
{
    QAction photo10(QStringLiteral("Photo 10"));
    QAction photo9(QStringLiteral("photo 9"));
    QAction album(QStringLiteral("Album"));
    std::vector<QAction*> items{&photo10, &photo9, &album};
    // Plain text order would put "Photo 10" before "photo 9", both by its capital and by 1 coming
    // before 9.
    std::sort(items.begin(), items.end(), [](QAction* a, QAction* b) { return compareMenuItems(*a, *b) < 0; });
    EXPECT_EQ(items[0]->text(), QStringLiteral("Album"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("photo 9"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Photo 10"));
    QAction upper(QStringLiteral("ALBUM"));
    EXPECT_EQ(compareMenuItems(album, upper), 0);
}

TEST(SmallViews, LineViewFillsItsAreaInLightGrey)
{
    VKLineView line;
    line.resize(20, 2);
    const QImage drawn = line.grab().toImage();
    // Row 1 is the lower of the two rows.
    EXPECT_EQ(QColor(drawn.pixel(10, 1)), QColor(204, 204, 204));
}
