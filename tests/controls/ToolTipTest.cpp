/*
 * Checks two tooltips: a shared one that points a callout at a spot in a view, and a plain tooltip
 * window that hangs at the spot. For both, the text is set first and positioning is what shows
 * them. Spots are given in the view's coordinates, so the tests add the view's offset to find the
 * place in the window.
 */
#include "ControlsTestSupport.h"

#include "controls/CalloutWindow.h"
#include "controls/VKToolTip.h"
#include "controls/VKToolTipWindow.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A browser-like window with a view, and the shared tooltip's label as the application makes it.
struct ToolTipFixture : testing::Test {
    QWidget window;
    QWidget* view = new QWidget(&window);
    QLabel* field = new QLabel;
    // Built from the label, so the field has to be declared before it.
    VKSimpleToolTip tip{field};

    ToolTipFixture()
    {
        window.resize(600, 400);
        view->setGeometry(50, 40, 500, 300);
        field->resize(400, 20);
        field->setAlignment(Qt::AlignCenter);
        EXPECT_TRUE(ControlsTest::showActive(window));
    }
};

} // namespace

TEST_F(ToolTipFixture, NewTooltipReportsOneBlankAndStaysHidden)
{
    EXPECT_EQ(tip.toolTipString(), QStringLiteral(" "));
    ASSERT_NE(tip.window(), nullptr);
    EXPECT_FALSE(tip.window()->isVisible());
}

TEST_F(ToolTipFixture, SettingTextNeitherShowsNorResizesTwice)
{
    tip.setTooltipString(QStringLiteral("12 images tagged \"beach\""));
    EXPECT_FALSE(tip.window()->isVisible()) << "a new text alone does not show the tooltip";
    const QSize fitted = field->size();
    EXPECT_LT(fitted.width(), 400) << "the field is sized to its text";

    // A width no fitting would give serves as a mark: had the same text been fitted again, 333
    // would be gone.
    field->resize(333, 20);
    tip.setTooltipString(QStringLiteral("12 images tagged \"beach\""));
    EXPECT_EQ(field->size(), QSize(333, 20)) << "the same text again does not resize the field";

    tip.positionTooltipAt(QPointF(100, 50), view);
    EXPECT_TRUE(tip.window()->isVisible());
    EXPECT_EQ(tip.window()->parentWidget(), &window) << "the callout is an overlay in the view's window";
    // The view lies at (50, 40), so its point (100, 50) is (150, 90) in the window.
    EXPECT_EQ(tip.window()->arrowTip(), QPoint(150, 90)) << "the arrow points at the spot, in window coordinates";
    EXPECT_GE(tip.window()->y(), 90) << "placement 11 hangs the callout below the spot";
}

TEST_F(ToolTipFixture, NilHidesOnceAndLeavesThePositionAlone)
{
    tip.setTooltipString(QStringLiteral("Album"));
    tip.positionTooltipAt(QPointF(200, 100), view);
    const QPoint placed = tip.window()->pos();

    // A null string hides the callout, and the text reads as one blank again. The second call
    // below finds it hidden already and must change nothing.
    tip.setTooltipString(QString());
    EXPECT_FALSE(tip.window()->isVisible());
    EXPECT_EQ(tip.toolTipString(), QStringLiteral(" "));
    EXPECT_EQ(tip.window()->pos(), placed);

    tip.setTooltipString(QString());
    EXPECT_EQ(tip.toolTipString(), QStringLiteral(" "));
    EXPECT_FALSE(tip.window()->isVisible());
}

TEST_F(ToolTipFixture, CalloutStaysInsideItsWindowAndOutlivesIt)
{
    tip.setTooltipString(QStringLiteral("A rather long tooltip text near the right edge"));
    tip.positionTooltipAt(QPointF(495, 10), view);
    CalloutWindow* callout = tip.window();
    // right() is the last pixel inside, hence 599 for a window 600 wide. Only the body slides: the
    // arrow stays at 50 + 495 = 545.
    EXPECT_LE(callout->geometry().right(), window.width() - 1) << "the body slides back inside the window";
    EXPECT_EQ(callout->arrowTip(), QPoint(545, 50));

    // Qt deletes a widget's children with it, so the callout must be without a parent before the
    // window is destroyed.
    window.close();
    EXPECT_EQ(callout->parentWidget(), nullptr) << "a closing window lets the shared tooltip go";
    EXPECT_FALSE(callout->isVisible());
    tip.setTooltipString(QStringLiteral("still usable"));
    EXPECT_EQ(tip.toolTipString(), QStringLiteral("still usable"));
}

TEST(ToolTipWindow, HangsBelowTheSpotAndGlidesWhenShown)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VKToolTipWindow tip;
    tip.setTooltipString(QStringLiteral("Beach"));
    EXPECT_EQ(tip.size(), QSize(250, 25));
    tip.positionTooltipAt(QPointF(40, 30), &window);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.pos(), QPoint(40, 30)) << "a first showing jumps to the spot";
    // Already visible, the tooltip takes the new target at once but reaches it over time, so the
    // position is polled while events run.
    tip.positionTooltipAt(QPointF(100, 200), &window);
    EXPECT_EQ(tip.targetPosition(), QPoint(100, 200));
    QTRY_COMPARE(tip.pos(), QPoint(100, 200));
    tip.hide();
    EXPECT_FALSE(tip.isVisible());
}
