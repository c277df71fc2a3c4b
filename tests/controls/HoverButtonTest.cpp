/*
 * Sends enter and leave events, clicks and presses to real buttons in a shown window, then reads
 * back the hover flag, the tracking tag, the cursor shape, click counts or grabbed pixels. Each
 * test creates and places its buttons as children of the fixture's window before calling show().
 * Where looks are compared, one button is taken through its states in turn, so the order of the
 * grabs decides what each one stands for.
 */
#include "ControlsTestSupport.h"

#include "controls/VKCancelButton.h"
#include "controls/VKHoverButton.h"

#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using ControlsTest::enter;
using ControlsTest::leave;

namespace {

struct HoverFixture : testing::Test {
    // Owns the buttons that the tests make with new: as its children they are deleted with it when
    // the test ends.
    QWidget window;

    HoverFixture()
    {
        window.resize(300, 200);
    }

    // Call this after the buttons are made, since a child added to a window already on screen
    // stays hidden until it is shown itself.
    void show()
    {
        EXPECT_TRUE(ControlsTest::showActive(window));
    }
};

} // namespace

TEST_F(HoverFixture, EnterAndLeaveSetTheFlagOnlyForAnEnabledButton)
{
    auto* enabled = new VKHoverButton(&window);
    auto* disabled = new VKHoverButton(&window);
    enabled->setGeometry(10, 10, 80, 24);
    disabled->setGeometry(10, 50, 80, 24);
    disabled->setEnabled(false);
    show();

    enter(*enabled);
    EXPECT_TRUE(enabled->showHovered());
    EXPECT_EQ(enabled->cursor().shape(), Qt::PointingHandCursor);
    leave(*enabled);
    EXPECT_FALSE(enabled->showHovered());

    enter(*disabled);
    EXPECT_FALSE(disabled->showHovered()) << "a disabled button never becomes hovered";
    // Entering left the flag off, so it is set by hand to give the leave below something to clear.
    disabled->setShowHovered(true);
    leave(*disabled);
    EXPECT_FALSE(disabled->showHovered()) << "but leaving still clears the flag";
}

TEST_F(HoverFixture, NothingIsTrackedWithoutAVisibleHeight)
{
    auto* flat = new VKHoverButton(&window);
    flat->setGeometry(10, 10, 80, 0);
    auto* hidden = new VKHoverButton(&window);
    hidden->setGeometry(10, 300, 80, 24);  // below the window's bottom edge
    show();
    EXPECT_EQ(flat->trackingRectTag(), 0);
    EXPECT_EQ(hidden->trackingRectTag(), 0);
    EXPECT_NE(hidden->cursor().shape(), Qt::PointingHandCursor);
    enter(*hidden);
    EXPECT_FALSE(hidden->showHovered());
}

TEST_F(HoverFixture, PointerAlreadyInsideCountsAsHovering)
{
    auto* button = new VKHoverButton(&window);
    button->setGeometry(10, 10, 80, 24);
    show();
    EXPECT_FALSE(button->showHovered());
    // The point (40, 12) is the middle of the 80 by 24 button.
    QCursor::setPos(button->mapToGlobal(QPoint(40, 12)));
    // Called directly so that the check does not depend on an enter event arriving after the
    // pointer has moved.
    button->resetCursorRects();
    EXPECT_NE(button->trackingRectTag(), 0);
    EXPECT_TRUE(button->showHovered());
    button->hide();
    EXPECT_EQ(button->trackingRectTag(), 0) << "a button that leaves the screen stops tracking";
}

TEST_F(HoverFixture, StopButtonLightsUnderThePointerAndShowsWhenPressed)
{
    auto* stop = new VKCancelButton(&window);
    stop->setGeometry(10, 10, 13, 13);
    show();
    // The stop image is a dark disc; at its centre-left its colour shows how it is drawn.
    const auto disc = [&] { return QColor(stop->grab().toImage().pixel(2, 6)); };
    const QColor idle = disc();
    enter(*stop);
    const QColor hovered = disc();
    // No leave has been sent, so the pressed look has to show over the hovered one.
    stop->setDown(true);
    const QColor pressed = disc();
    EXPECT_LT(qGray(hovered.rgb()), qGray(idle.rgb())) << "hovered draws the image at full opacity";
    EXPECT_NE(pressed, idle) << "pressed looks different from idle";
    EXPECT_NE(pressed, hovered) << "and from hovered, though the pointer is over it";
    const QColor window = stop->palette().color(QPalette::Window);
    EXPECT_EQ(QColor(stop->grab().toImage().pixel(0, 0)), window) << "its corners show the window's colour";
}

TEST_F(HoverFixture, SummaryButtonPopsItsMenuOrClicksWithoutOne)
{
    auto* summary = new VKSummaryButton(&window);
    summary->setText(QStringLiteral("All folders"));
    summary->setGeometry(10, 10, 120, 18);
    show();
    QSignalSpy clicks(summary, &QAbstractButton::clicked);
    QTest::mouseClick(summary, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_EQ(clicks.count(), 1) << "without a menu a click is a click";

    QMenu menu;
    menu.addAction(QStringLiteral("Home"));
    summary->setMenu(&menu);
    QTest::mousePress(summary, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_TRUE(menu.isVisible());
    // The menu is closed before the release. That release completes a press on the button, so it
    // would raise the count to 2 if the press had been taken as an ordinary one.
    menu.hide();
    QTest::mouseRelease(summary, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_EQ(clicks.count(), 1) << "with a menu the press pops it up instead";
}
