/*
 * Drives a tab bar controller over a real strip widget and checks the layout, the selection and
 * the overflow menu that result. Each test sets the strip's width and adds tabs, then reads the
 * tabs' geometry, their right lines and the menu's items. What the controller reports goes to a
 * recording delegate, so a test can tell a reported selection from a silent one. The window is
 * shown before any tab is added, because Qt holds back the resize events of a widget that was
 * never shown.
 */
#include "ControlsTestSupport.h"

#include "controls/VKTabBarController.h"
#include "controls/VKTabButton.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kStripHeight = 26;

// Keeps bare pointers in the order of the calls. After a close they serve only for comparing
// addresses, so the tab need not exist any longer.
struct RecordingDelegate : VKTabBarDelegate {
    QList<VKTabButton*> selected;
    QList<VKTabButton*> closed;
    void tabBarSelectionDidChangeTo(VKTabBarController*, VKTabButton* button) override { selected.append(button); }
    void tabBarButtonDidClose(VKTabBarController*, VKTabButton* button) override { closed.append(button); }
};

// The window owns the strip and is declared first, so it is destroyed last and the controller goes
// while its strip still exists.
struct TabBarFixture : testing::Test {
    QWidget window;
    VKTabBarBackgroundView* strip = new VKTabBarBackgroundView(&window);
    VKTabBarController tabBar;
    RecordingDelegate delegate;

    TabBarFixture()
    {
        window.resize(600, 60);
        strip->setGeometry(0, 0, 400, kStripHeight);
        tabBar.setTabBarView(strip);
        tabBar.setDelegate(&delegate);
        // An ASSERT cannot be used in a constructor, so a failed showing is recorded here and the
        // test body still runs.
        EXPECT_TRUE(ControlsTest::showActive(window));
    }

    void addTabs(int count)
    {
        for (int i = 0; i < count; ++i)
            tabBar.addTabButton(QStringLiteral("Tab %1").arg(i + 1), QPixmap());
    }

    // Left edges and widths of the shown tabs, and how many the menu lists.
    struct Strip {
        QList<int> lefts;
        QList<int> widths;
        int menuItems = 0;
        bool overflowShown = false;
    };
    // Goes by isHidden(), a widget's own state, which does not depend on whether the window is on
    // screen. The positions come in the order of the tab array, and a missing menu counts as no
    // items.
    Strip observe() const
    {
        Strip seen;
        for (VKTabButton* tab : tabBar.tabButtonArray()) {
            if (tab->isHidden())
                continue;
            seen.lefts.append(tab->x());
            seen.widths.append(tab->width());
        }
        VKOverflowButton* overflow = tabBar.overflowButton();
        seen.overflowShown = !overflow->isHidden();
        seen.menuItems = overflow->menu() ? int(overflow->menu()->actions().size()) : 0;
        return seen;
    }
};

} // namespace

// The expected widths follow from the strip: tabs share its width less 5, rounded down and capped
// at 175, so three in 400 get 395 / 3 = 131. A share under 75 brings the overflow button, and the
// tabs left in the strip are then 90 wide if there is room for them.
TEST_F(TabBarFixture, TabWidthsAndOverflowFollowTheStripWidth)
{
    // The overflow button is 16 wide, 4 from the right edge: its left edge is width - 20, and
    // tabs may reach to 5 before it.
    struct Case {
        const char* name;
        int stripWidth;
        int tabs;
        QList<int> lefts;
        QList<int> widths;
        int inMenu;
    } cases[] = {
        {"two tabs, wide strip: the cap of 175", 400, 2, {5, 180}, {175, 175}, 0},
        // Three share the 395 from x 5 to the edge.
        {"three tabs share the strip", 400, 3, {5, 136, 267}, {131, 131, 131}, 0},
        {"three tabs in 500 all show", 500, 3, {5, 170, 335}, {165, 165, 165}, 0},
        {"six tabs of the least width all show", 460, 6, {5, 80, 155, 230, 305, 380}, {75, 75, 75, 75, 75, 75}, 0},
        {"no tabs place nothing", 400, 0, {}, {}, 0},
        // 100 wide: w = 47 < 75, limit 75, room before it 70: not one fits.
        {"two tabs, narrow strip", 100, 2, {}, {}, 2},
        // 300 wide: w = 59 < 75, limit 275, room before it 270: three of 90 fit.
        {"five tabs, two hidden", 300, 5, {5, 95, 185}, {90, 90, 90}, 2},
        // 60 wide: limit 35, not even one tab of 75 fits: every tab in the menu.
        {"limit under 75", 60, 3, {}, {}, 3},
    };
    for (const Case& c : cases) {
        // Goes through a copy of the list, because removeButton changes the controller's own array
        // during the loop.
        for (VKTabButton* tab : QList<VKTabButton*>(tabBar.tabButtonArray()))
            tabBar.removeButton(tab);
        // Resized while empty, so the tabs of this case are laid out for the new width from the
        // start.
        strip->resize(c.stripWidth, kStripHeight);
        addTabs(c.tabs);
        const Strip seen = observe();
        EXPECT_EQ(seen.lefts, c.lefts) << c.name;
        EXPECT_EQ(seen.widths, c.widths) << c.name;
        EXPECT_EQ(seen.menuItems, c.inMenu) << c.name;
        EXPECT_EQ(seen.overflowShown, c.inMenu > 0) << c.name;
    }
}

TEST_F(TabBarFixture, TabsSitOnTheStripsBottomEdgeAndOverflowInItsCorner)
{
    addTabs(2);
    VKTabButton* tab = tabBar.tabButtonArray().front();
    EXPECT_EQ(tab->geometry().bottom() + 1, kStripHeight);
    EXPECT_EQ(tab->height(), 21);
    // At 100 wide the two tabs do not fit, which brings up the overflow button whose place is
    // checked next.
    strip->resize(100, kStripHeight);
    VKOverflowButton* overflow = tabBar.overflowButton();
    EXPECT_EQ(overflow->geometry().right() + 1, 100 - 4);
    EXPECT_EQ(overflow->geometry().bottom() + 1, kStripHeight - 4);
}

TEST_F(TabBarFixture, SelectingSetsLinesAndTellsTheDelegateUnlessSilent)
{
    addTabs(3);
    const auto tabs = tabBar.tabButtonArray();
    QTest::mouseClick(tabs[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(tabBar.selectedButton(), tabs[1]);
    EXPECT_FALSE(tabs[0]->lineRight()) << "the tab before the selected one drops its right line";
    EXPECT_TRUE(tabs[1]->lineRight());
    EXPECT_TRUE(tabs[2]->lineRight());
    EXPECT_EQ(delegate.selected, QList<VKTabButton*>{tabs[1]});

    // A plain checkable button would be unchecked by a second click.
    QTest::mouseClick(tabs[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(tabs[1]->isChecked()) << "clicking the selected tab keeps it selected";

    // The delegate's count of 2 below comes from the two clicks: choosing the selected tab again
    // is reported too, and this silent call adds nothing.
    tabBar.setSelectedButton(tabs[2], true);
    EXPECT_EQ(tabBar.selectedButton(), tabs[2]);
    EXPECT_TRUE(tabs[0]->lineRight());
    EXPECT_FALSE(tabs[1]->lineRight());
    EXPECT_EQ(delegate.selected.size(), 2) << "silent selection tells nobody";
}

// Four tabs in 300 would get 295 / 4 = 73 each, under 75, so three show and the last goes to the
// menu. Triggering its item must act like a click on the tab, delegate call included.
TEST_F(TabBarFixture, OverflowMenuItemSelectsItsTab)
{
    strip->resize(300, kStripHeight);
    addTabs(4);
    VKTabButton* hidden = tabBar.tabButtonArray().back();
    ASSERT_TRUE(hidden->isHidden());
    QMenu* menu = tabBar.overflowButton()->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Tab 4"));
    menu->actions().front()->trigger();
    EXPECT_EQ(tabBar.selectedButton(), hidden);
    EXPECT_EQ(delegate.selected.back(), hidden);
}

TEST_F(TabBarFixture, ATabChosenFromTheOverflowMenuIsBroughtIntoView)
{
    // 300 wide: three tabs of 90 show, tabs 4 and 5 are in the menu.
    strip->resize(300, kStripHeight);
    addTabs(5);
    const auto tabs = tabBar.tabButtonArray();
    // Fetches the menu anew for each choice and returns right after the trigger, since choosing a
    // tab changes what the menu lists. The assertions leave only this lambda, not the test.
    const auto chooseFromMenu = [&](const QString& title) {
        QMenu* menu = tabBar.overflowButton()->menu();
        ASSERT_NE(menu, nullptr);
        for (QAction* item : menu->actions())
            if (item->text() == title)
                return item->trigger();
        FAIL() << "not in the menu: " << title.toStdString();
    };
    const auto menuTitles = [&] {
        QStringList titles;
        for (QAction* item : tabBar.overflowButton()->menu()->actions())
            titles.append(item->text());
        return titles;
    };

    // The last of three places starts at 5 + 2 * 90 = 185. Tab 5 takes it from Tab 3, while Tab 4
    // stays in the menu.
    chooseFromMenu(QStringLiteral("Tab 5"));
    EXPECT_TRUE(tabs[4]->isVisible()) << "the chosen tab is shown";
    EXPECT_TRUE(tabs[4]->isChecked());
    EXPECT_EQ(tabs[4]->x(), 185) << "in the last shown place";
    EXPECT_TRUE(tabs[2]->isHidden()) << "the tab that stood there moves into the menu";
    EXPECT_EQ(menuTitles(), (QStringList{QStringLiteral("Tab 3"), QStringLiteral("Tab 4")})) << "kept in order";
    // The neighbour is the one on screen: Tab 2 now stands before Tab 5, though Tab 4 precedes it
    // in the array.
    EXPECT_FALSE(tabs[1]->lineRight()) << "the tab shown before the selected one drops its right line";

    chooseFromMenu(QStringLiteral("Tab 3"));
    EXPECT_EQ(tabs[2]->x(), 185);
    EXPECT_TRUE(tabs[4]->isHidden());

    tabs[0]->click();
    EXPECT_EQ(tabs[2]->x(), 185) << "a shown tab chosen leaves the others where they are";
    // Five tabs now share 595, which gives 119 each, so nothing needs the menu and Tab 5 returns
    // to the fifth place.
    strip->resize(600, kStripHeight);
    for (VKTabButton* tab : tabs)
        EXPECT_TRUE(tab->isVisible()) << "with room, every tab in its own order";
    EXPECT_EQ(tabs[4]->x(), 5 + 4 * 119);
}

TEST_F(TabBarFixture, ClosingATabRelaysOutAndKeepsTheSelection)
{
    addTabs(3);
    // A copy of the list, so the indexes below keep their meaning after the first tab has left the
    // controller's array.
    const auto tabs = tabBar.tabButtonArray();
    tabBar.setSelectedButton(tabs[2], true);
    tabBar.closeButtonAction(tabs[0]);
    EXPECT_EQ(delegate.closed, QList<VKTabButton*>{tabs[0]});
    ASSERT_EQ(tabBar.tabButtonArray().size(), 2);
    EXPECT_EQ(tabBar.tabButtonArray().front()->x(), 5);
    EXPECT_EQ(tabBar.selectedButton(), tabs[2]);
    // The selection was made silently and the closed tab was not the selected one, so no change of
    // selection is reported.
    EXPECT_TRUE(delegate.selected.isEmpty());
}

TEST_F(TabBarFixture, HoverFillsOnlyAnUnselectedTab)
{
    addTabs(2);
    const auto tabs = tabBar.tabButtonArray();
    tabBar.setSelectedButton(tabs[0], true);
    // Renders the tab afresh at each call and reads one fixed pixel, so two readings differ only
    // if the painting changed there.
    const auto probe = [](VKTabButton* tab) { return tab->grab().toImage().pixel(30, 4); };
    const QRgb idle = probe(tabs[1]);
    ControlsTest::enter(*tabs[1]);
    EXPECT_TRUE(tabs[1]->showHovered());
    EXPECT_NE(probe(tabs[1]), idle) << "the hovered tab darkens";
    // Read before the pointer enters: a selected tab may look unlike an idle one, so it is
    // compared with itself.
    const QRgb selectedIdle = probe(tabs[0]);
    ControlsTest::enter(*tabs[0]);
    EXPECT_EQ(probe(tabs[0]), selectedIdle) << "a selected tab never gets the hover fill";
}
