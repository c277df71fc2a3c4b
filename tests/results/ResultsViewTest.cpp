// The results view's keys, clicks, spins, scroll wheel, hover and file drags, on a wheel of
// answered results and the animation clock the test moves.

#include "ResultsTestSupport.h"

#include "platform/layers/FakeClock.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QtTest/QTest>

namespace {

using namespace ResultsTest;

// The reply in SetUp repeats this same string as its searchURL. %2F is a percent-encoded slash, so
// the folder is /photos.
const QString kState = QStringLiteral("con=%2Fphotos&uti=tree_public.image&");

class ResultsViewTest : public ResultsPaneFixture {
protected:
    // The clock and the desktop are members, so they exist before SetUp builds the pane and are
    // destroyed after TearDown has released it.
    FakeClock clock;
    RecordingDesktop desktop;
    VKResultsView* view = nullptr;

    // The base SetUp must come first, since it creates the pane and the controller. The reply
    // holds items 0 to 199 of 200, so result i is /photos/i.jpg throughout these tests. If the
    // count is wrong, the fatal assertion keeps the test body from running.
    void SetUp() override
    {
        ResultsPaneFixture::SetUp();
        view = pane->resultsView();
        controller->setSearchStateURL(kState, true);
        answer(pane->section()->sectionURLString(), resultsReply(kState, 0, 200, 200));
        ASSERT_EQ(wheel()->numResultsShowing(), 200);
        restAt(10);
    }
    // Deletes boxes that a test left open while the pane still exists, because the base TearDown
    // destroys the pane they are looked up in.
    void TearDown() override
    {
        for (QMessageBox* box : pane->findChildren<QMessageBox*>())
            delete box;
        ResultsPaneFixture::TearDown();
    }

    // Stops running animations first, so that an earlier cruise can't carry the wheel on from the
    // new position. The ten seconds pass on the test's clock only, and the images are then updated
    // for where the wheel rests.
    void restAt(double position)
    {
        wheel()->stopAnimationsDeadInTracks();
        wheel()->updateCentralDoc(position, false);
        clock.advance(10.0);
        wheel()->updateImages(true, false);
    }
    VKResultItemPtr result(int index) const { return resultItems(wheel()->resultsArray()).at(index); }
    QStringList selectedPaths() const { return wheel()->currentSelectionPaths(); }

    // A point over a result near the front, and one over the background.
    QPointF overAResult() const
    {
        for (int x = view->width() / 2 - 100; x < view->width(); x += 10) {
            if (view->docAtPoint(QPointF(x, view->height() / 2 - 60)))
                return QPointF(x, view->height() / 2 - 60);
        }
        ADD_FAILURE() << "no result in front";
        return {};
    }
    QPointF overBackground() const
    {
        const QPointF point(20, view->height() - 30);
        EXPECT_FALSE(view->docAtPoint(point));
        return point;
    }

    // Follows Qt's convention: button is the one that caused the event, none for a move, while
    // buttons are those held after it. A release therefore passes NoButton in buttons. sendEvent
    // delivers at once, so the effects can be checked on return.
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, modifiers);
        QCoreApplication::sendEvent(view, &event);
    }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
    // Calls the handler directly, so focus plays no part. The result tells whether the view took
    // the key or lets it go on.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        return view->handleKeyDown(&event);
    }
    // Time adds up over calls: positionAfter(0.5) followed by positionAfter(2.0) reads the wheel
    // at 0.5 and at 2.5 seconds.
    double positionAfter(double seconds)
    {
        clock.advance(seconds);
        return wheel()->centralDocPositionNOW();
    }
};

// Each row sets its own selection and full screen flag and starts with an empty call list, so rows
// don't depend on each other. An untaken key must also leave the window uncalled.
TEST_F(ResultsViewTest, KeyTable)
{
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        int selected;       // results selected first: 0, 1 (result 10) or 2 (10 and 11)
        bool fullscreen;
        bool taken;
        QStringList windowCalls;
    } cases[] = {
        {"Escape in full screen leaves it, selection or not", Qt::Key_Escape, {}, "", 2, true, true, {"exitFullscreen"}},
        {"Escape with a selection", Qt::Key_Escape, {}, "", 1, false, true, {"toggleFilters"}},
        {"Escape with nothing", Qt::Key_Escape, {}, "", 0, false, false, {}},
        {"Space opens the single result", Qt::Key_Space, {}, " ", 1, false, true, {"openImage"}},
        {"o opens it too", Qt::Key_O, {}, "o", 1, false, true, {"openImage"}},
        {"Space with two selected", Qt::Key_Space, {}, " ", 2, false, false, {}},
        {"Return edits tags", Qt::Key_Return, {}, "\r", 2, false, true, {"editTags /photos/10.jpg,/photos/11.jpg"}},
        {"Return with nothing", Qt::Key_Return, {}, "\r", 0, false, false, {}},
        {"Ctrl-Up constrains to the folder", Qt::Key_Up, Qt::ControlModifier, "", 1, false, true, {"location /photos"}},
        {"f", Qt::Key_F, {}, "f", 0, false, true, {"fullscreen"}},
        {"arrows with two selected go on", Qt::Key_Right, {}, "", 2, false, false, {}},
        {"an unknown key goes on", Qt::Key_Z, {}, "z", 1, false, false, {}},
    };
    for (const auto& c : cases) {
        window.calls.clear();
        window.fullscreen = c.fullscreen;
        QList<ZBCAImagePtr> selection;
        for (int i = 0; i < c.selected; ++i)
            selection << result(10 + i);
        wheel()->setSelections(selection, true);
        EXPECT_EQ(key(c.key, c.modifiers, QString::fromLatin1(c.text)), c.taken) << c.what;
        EXPECT_EQ(window.calls, c.windowCalls) << c.what;
    }
    window.fullscreen = false;
}

// The steps build on each other: each key starts from the selection, position or auto-select state
// that the one before it left.
TEST_F(ResultsViewTest, KeysThatMoveSelectAndCruise)
{
    wheel()->setSelections({}, true);
    // The front result is 10 because SetUp rests the wheel there.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(selectedPaths(), QStringList{"/photos/10.jpg"}) << "nothing selected: the front result is";
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(selectedPaths().size(), 1);
    EXPECT_NE(selectedPaths(), QStringList{"/photos/10.jpg"}) << "one selected: its neighbour is";
    EXPECT_TRUE(key(Qt::Key_End));
    EXPECT_EQ(selectedPaths(), QStringList{"/photos/199.jpg"});
    EXPECT_TRUE(key(Qt::Key_Home));
    EXPECT_EQ(selectedPaths(), QStringList{"/photos/0.jpg"});

    desktop.calls.clear();
    // Opens result 0, which Home has just selected, through the desktop and not through the
    // window's openImage action.
    EXPECT_TRUE(key(Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(desktop.calls, QStringList{"open /photos/0.jpg"});
    EXPECT_TRUE(key(Qt::Key_I, {}, "i"));
    EXPECT_TRUE(window.infoFields);

    restAt(50);
    EXPECT_TRUE(key(Qt::Key_7, {}, "7"));
    EXPECT_TRUE(wheel()->isAutoSelect());
    // Key 7 gives 3.5 results a second, so two seconds should cover 7 results; the tolerance of
    // 0.3 leaves room for a speed that isn't constant from the first moment.
    EXPECT_NEAR(positionAfter(2.0) - 50, 7.0, 0.3) << "3.5 results a second";
    EXPECT_TRUE(key(Qt::Key_0, {}, "0"));
    EXPECT_FALSE(wheel()->isAutoSelect());
    const double stopped = wheel()->centralDocPositionNOW();
    EXPECT_DOUBLE_EQ(positionAfter(2.0), stopped);
    // Auto-select is off after the 0 key, so the first press turns it on and the second, with a
    // capital letter as its text, turns it off again.
    EXPECT_TRUE(key(Qt::Key_A, {}, "a"));
    EXPECT_TRUE(wheel()->isAutoSelect());
    EXPECT_TRUE(key(Qt::Key_A, {}, "A"));
    EXPECT_FALSE(wheel()->isAutoSelect());

    // Delete asks first (the default), in a window-modal box.
    wheel()->setSelections({result(3)}, true);
    // registerResultsDefaults turns the confirmation for a single file on. Nobody answers the box,
    // so nothing may reach the trash, and TearDown removes the box.
    EXPECT_TRUE(key(Qt::Key_Delete));
    const auto boxes = pane->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(desktop.calls.filter("trash").isEmpty());
}

TEST_F(ResultsViewTest, ClicksSelectAndDoubleClicksOpen)
{
    const QPointF on = overAResult();
    const VKResultItemPtr target = view->docAtPoint(on);
    click(on);
    EXPECT_EQ(selectedPaths(), QStringList{target->filePath()});
    EXPECT_TRUE(wheel()->docLayerAtPoint(on)->animationForKey("transform.rotation.z")) << "the slot jiggles";
    // Qt sends a double-click event in place of the second press, so the click above and these two
    // events together make up one full double-click.
    mouse(QEvent::MouseButtonDblClick, on, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, on, Qt::NoButton);
    EXPECT_EQ(window.calls, QStringList{"openImage"});
    EXPECT_EQ(selectedPaths(), QStringList{target->filePath()}) << "the second mouse-up changes nothing";

    // Shift toggles, also off, and still jiggles.
    wheel()->docLayerAtPoint(on)->removeAllAnimations();
    click(on, Qt::ShiftModifier);
    EXPECT_TRUE(selectedPaths().isEmpty());
    EXPECT_TRUE(wheel()->docLayerAtPoint(on)->animationForKey("transform.rotation.z"));
    click(on, Qt::ControlModifier);
    EXPECT_EQ(selectedPaths(), QStringList{target->filePath()});

    // The background: nothing with auto-select on, else the selection goes.
    wheel()->setAutoSelect(true);
    wheel()->setSelections({target}, false);
    click(overBackground());
    EXPECT_EQ(selectedPaths(), QStringList{target->filePath()});
    wheel()->setAutoSelect(false);
    click(overBackground());
    EXPECT_TRUE(selectedPaths().isEmpty());
}

// One speed lies on each side of 2.5 columns a second. At 1 column the click stops the wheel and
// selects; at 4 columns it stops the wheel and leaves the selection empty.
TEST_F(ResultsViewTest, AClickOnAFastWheelOnlyStopsIt)
{
    for (const double columnsPerSecond : {1.0, 4.0}) {
        restAt(10);
        wheel()->setSelections({}, true);
        // A column holds numRows results, so columns a second times rows gives results a second:
        // with 3 rows, 4 columns are 12 results.
        wheel()->cruise(columnsPerSecond * wheel()->numRows(), 300);
        clock.advance(0.5);
        wheel()->updateImages(false, false);
        clock.advance(0.1);
        click(overAResult());
        const bool fast = columnsPerSecond >= 2.5;
        EXPECT_EQ(selectedPaths().isEmpty(), fast) << columnsPerSecond << " columns a second";
        const double stopped = wheel()->centralDocPositionNOW();
        EXPECT_DOUBLE_EQ(positionAfter(3.0), stopped) << "stopped either way";
    }
}

// The first flick covers 240 points in 0.1 s, about 2400 a second, while the slow drag covers 4
// points in 0.08 s, about 50 a second. The pause and the reversal rows begin like the fast flick,
// so only the way they end keeps the wheel from cruising.
TEST_F(ResultsViewTest, OnlyALiveFlickFarFromAReversalCruises)
{
    const struct {
        const char* what;
        QList<int> xs;          // pointer positions after the press, 20 ms apart
        double pauseBeforeRelease;
        bool cruises;
    } cases[] = {
        {"a fast flick to the left", {380, 340, 290, 230, 160}, 0.0, true},
        {"held 0.3 s before letting go", {380, 340, 290, 230, 160}, 0.3, false},
        {"released within 30 points of a reversal", {380, 340, 290, 230, 250, 270}, 0.0, false},
        {"a slow drag", {399, 398, 397, 396}, 0.0, false},
    };
    for (const auto& c : cases) {
        restAt(100);
        // A press on a result could begin a file drag, so the gesture runs along the strip near
        // the bottom edge, and the assertion below confirms that no item was hit.
        const double y = view->height() - 30;
        mouse(QEvent::MouseButtonPress, QPointF(400, y), Qt::LeftButton);
        ASSERT_FALSE(view->itemAtMouseDown()) << "a press on the background";
        for (int x : c.xs) {
            clock.advance(0.02);
            mouse(QEvent::MouseMove, QPointF(x, y), Qt::LeftButton);
        }
        // Only time passes here, with no move event, which is what a pointer held still looks like
        // to the view.
        clock.advance(c.pauseBeforeRelease);
        mouse(QEvent::MouseButtonRelease, QPointF(c.xs.last(), y), Qt::NoButton);
        // Takes the baseline half a second after the release, so a short settling movement isn't
        // mistaken for a cruise. Moving more than one result in the next two seconds counts as
        // cruising, in either direction.
        const double released = positionAfter(0.5);
        EXPECT_EQ(std::abs(positionAfter(2.0) - released) > 1.0, c.cruises) << c.what;
    }
}

TEST_F(ResultsViewTest, FilesAreDraggedOutOnceThePointerHasGoneFourPoints)
{
    const struct {
        QPointF to;
        bool drags;
    } thresholds[] = {{{3, 3}, false}, {{-3, 3}, false}, {{4, 0}, true}, {{0, -4}, true}, {{3.5, 0}, false}};
    // Each axis is measured by itself: (3, 3) is about 4.24 points away and still doesn't drag.
    // Exactly 4 on one axis is enough, in either direction, and 3.5 is not rounded up.
    for (const auto& t : thresholds)
        EXPECT_EQ(VKResultsView::passedDragThreshold(QPointF(100, 100), QPointF(100, 100) + t.to), t.drags)
            << t.to.x() << "," << t.to.y();

    QList<QList<QUrl>> dragged;
    QList<QPoint> hotSpots;
    // Takes the place of running the drag, so no real drag and drop session starts. The lambda
    // refers to this test's local lists, so no drag may follow once the test body has ended.
    view->setDragRunner([&](QDrag& drag) {
        dragged << drag.mimeData()->urls();
        hotSpots << drag.hotSpot();
    });
    const QPointF on = overAResult();
    const VKResultItemPtr target = view->docAtPoint(on);
    wheel()->setSelections({result(0), target}, true);
    mouse(QEvent::MouseButtonPress, on, Qt::LeftButton);
    // Both axes stay below 4 here; the next move reaches 4 on x and starts the drag, and the one
    // after it must not start a second.
    mouse(QEvent::MouseMove, on + QPointF(3, -3), Qt::LeftButton);
    EXPECT_TRUE(dragged.isEmpty());
    mouse(QEvent::MouseMove, on + QPointF(4, -3), Qt::LeftButton);
    mouse(QEvent::MouseMove, on + QPointF(12, -3), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, on + QPointF(12, -3), Qt::NoButton);
    ASSERT_EQ(dragged.size(), 1) << "one drag per gesture";
    EXPECT_EQ(dragged.first(), (QList<QUrl>{QUrl::fromLocalFile("/photos/0.jpg"), QUrl::fromLocalFile(target->filePath())}))
        << "the selection in its order; a selected result stays selected";
}

// Qt reports 120 for one notch, and a notch turns the wheel by 0.8 columns. With 3 rows, one notch
// down goes from 10 to 12.4, and the 240 sideways then goes back by 4.8 to 7.6; the 30 on the
// other axis is ignored. Five seconds let each turn finish.
TEST_F(ResultsViewTest, ScrollWheelTurnsByRowsPerNotch)
{
    const int rows = wheel()->numRows();
    QWheelEvent down(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &down);
    EXPECT_NEAR(positionAfter(5.0), 10 + 0.8 * rows, 1e-6);
    QWheelEvent sideways(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(240, 30), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &sideways);
    EXPECT_NEAR(positionAfter(5.0), 10 + 0.8 * rows - 1.6 * rows, 1e-6) << "the larger of the two deltas counts";
}

// Moving the pointer alone doesn't report a path; updateHoveredDoc does, and only when the hovered
// result has changed. That is why each move is followed by a call to it.
TEST_F(ResultsViewTest, HoverShowsThePathUntilHoveringIsStopped)
{
    const QPointF on = overAResult();
    const VKResultItemPtr target = view->docAtPoint(on);
    QEnterEvent enter(on, on, view->mapToGlobal(on));
    QCoreApplication::sendEvent(view, &enter);
    mouse(QEvent::MouseMove, on, Qt::NoButton);
    view->updateHoveredDoc();
    EXPECT_EQ(window.calls, QStringList{"path " + target->filePath()});
    view->updateHoveredDoc();
    EXPECT_EQ(window.calls.size(), 1) << "the same result says nothing again";
    mouse(QEvent::MouseMove, overBackground(), Qt::NoButton);
    view->updateHoveredDoc();
    EXPECT_EQ(window.calls.last(), "path ") << "the background clears the path bar";

    mouse(QEvent::MouseMove, on, Qt::NoButton);
    view->updateHoveredDoc();
    window.calls.clear();
    // Clears the path and keeps later updates from finding the result again, although the pointer
    // still rests on it. A move of a single point lifts this.
    view->stopHoveringDirective();
    EXPECT_EQ(window.calls, QStringList{"path "});
    EXPECT_FALSE(view->hoveredDoc());
    view->updateHoveredDoc();
    EXPECT_FALSE(view->hoveredDoc()) << "until the pointer moves";
    mouse(QEvent::MouseMove, on + QPointF(1, 0), Qt::NoButton);
    view->updateHoveredDoc();
    EXPECT_TRUE(view->hoveredDoc());
}

} // namespace
