// The open-with chooser: columns under the pointer, the choice kept in range, keys and clicks, the
// launch that tells the delegate once its animation has run, and the ways it closes without one.

#include "ChooserTestSupport.h"

using namespace ChooserTest;

using Chooser = ChooserFixture;

// The expected columns follow (x - 20) / 143 truncated towards zero: a margin of 20, then icons of
// 128 with gaps of 15. So 448 gives 2.99 and column 2, while 449 gives exactly 3, which is past
// the last column. On the left, 10 gives -0.07 and column 0, but -200 gives -1.5, which truncates
// to -1 and falls back to the choice.
TEST_F(Chooser, PointsFallInTheColumnToTheirLeftElseOnTheChoice)
{
    show(three);
    // The middle choice differs from both outer columns, so falling back to it cannot be mistaken
    // for clamping to the first or last.
    controller.setSelectionIndex(1);
    const struct {
        double x;
        int index;
    } cases[] = {
        {20, 0},   // the first icon's left edge
        {155, 0},  // the gap after the first icon belongs to it
        {163, 1},  // the second column starts 143 points on
        {434, 2},  // the last icon's right edge
        {448, 2},  // the margin after it, still its column
        {10, 0},   // the left margin: truncated towards zero, still the first column
        {449, 1},  // past the last column: the current choice
        {-200, 1}, // far left: the current choice
    };
    for (const auto& row : cases)
        EXPECT_EQ(controller.appIndexAtPoint(QPointF(row.x, 50)), row.index) << "x " << row.x;
}

TEST_F(Chooser, StoredChoiceOutOfRangeBecomesTheFirst)
{
    // Five applications make index 4 a valid choice, which the later showing of two cannot hold.
    show(three + QStringList{QStringLiteral("viewer.desktop"), QStringLiteral("plain.desktop")});
    controller.setSelectionIndex(4);
    EXPECT_EQ(controller.selectionIndex(), 4);
    controller.orderOut();

    show(three.mid(0, 2));
    EXPECT_EQ(controller.selectionIndex(), 0);
    // The highlight is back at the centre of the first icon: 20 + 128 / 2 = 84.
    EXPECT_EQ(controller.selectionContainerLayer()->position(), QPointF(84, 104));
    EXPECT_EQ(view().size(), QSize(2 * 128 + 15 + 40, 188));
    EXPECT_EQ(controller.appLayers().size(), 2u) << "the icons of the earlier showing are gone";
}

TEST_F(Chooser, OneApplicationHasNoNumberAndTheChoiceNeverMoves)
{
    show(three.mid(1, 1));
    EXPECT_EQ(controller.appLayers().at(0)->sublayerNamed(QStringLiteral("numberLayer")), nullptr);
    // With a single application each step wraps back onto index 0.
    for (Qt::Key move : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Tab}) {
        key(move);
        EXPECT_EQ(controller.selectionIndex(), 0);
    }
    controller.setSelectionIndex(0);
    EXPECT_EQ(controller.selectionIndex(), 0);
    // By the column widths x 400 would be column 2, which does not exist here, so the answer is
    // the only choice, 0.
    EXPECT_EQ(controller.appIndexAtPoint(QPointF(400, 50)), 0);

    show(three);
    controller.setSelectionIndex(1);
    for (int i = 0; i < 3; ++i) {
        // The cast is unchecked, so the layer of this name must be a TextLayer; a missing one
        // stays null through the cast and is caught by the assertion below.
        const auto* number = static_cast<TextLayer*>(controller.appLayers().at(size_t(i))->sublayerNamed(QStringLiteral("numberLayer")));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->string(), QString::number(i + 1));
        EXPECT_EQ(number->isHidden(), i == 1) << "the chosen icon's name covers its number";
    }
}

TEST_F(Chooser, ArrowsAndTabWrapAndGlide)
{
    show(three);
    // Taken before the key press, because the glide is timed from the clock's value at that
    // moment.
    const double start = clock.now;
    key(Qt::Key_Left);
    EXPECT_EQ(controller.selectionIndex(), 2) << "left of the first is the last";
    EXPECT_EQ(highlightX(start), 84.0) << "the glide starts where the highlight was";
    // Only the bounds are checked, which leaves the easing of the glide free. They are the centres
    // of the first and third icons: 84 and 20 + 2 * 143 + 64 = 370.
    const double halfway = highlightX(start + 0.15);
    EXPECT_GT(halfway, 84.0);
    EXPECT_LT(halfway, 370.0);
    EXPECT_EQ(highlightX(start + 0.3), 370.0);
    EXPECT_EQ(controller.selectionTitleLayer()->string(), QStringLiteral("  Plain  "));

    // Lets the first glide run out, so the next move starts from rest.
    clock.advance(0.3);
    key(Qt::Key_Right);
    EXPECT_EQ(controller.selectionIndex(), 0) << "right of the last is the first";
    // QWidget by default offers Tab to the focus chain before the key handler gets it, so the
    // panel has to keep it for itself.
    key(Qt::Key_Tab);
    EXPECT_EQ(controller.selectionIndex(), 1);
    EXPECT_TRUE(view().hasFocus()) << "Tab moves the choice, not the keyboard";
    EXPECT_EQ(controller.selectionTitleLayer()->string(), QStringLiteral("  Image Viewer  "));
}

TEST_F(Chooser, DigitsOpenTheirApplicationAndOthersNothing)
{
    // A digit n stands for index n - 1. With three applications 4 gives 3, past the end, and 0
    // gives -1, before the start.
    const struct {
        Qt::Key key;
        int opened; // -1: nothing
    } cases[] = {{Qt::Key_3, 2}, {Qt::Key_1, 0}, {Qt::Key_4, -1}, {Qt::Key_0, -1}};
    for (const auto& row : cases) {
        delegate.opened.clear();
        show(three);
        key(row.key);
        clock.advance(VKLaunchController::kLaunchDuration);
        if (row.opened < 0) {
            EXPECT_FALSE(controller.isLaunching()) << row.key;
            EXPECT_TRUE(controller.isShown()) << "the panel stays for key " << row.key;
            continue;
        }
        // The wait runs the event loop, since advancing the clock need not by itself bring the
        // call to the delegate.
        QTRY_COMPARE(delegate.opened.size(), 1);
        EXPECT_EQ(delegate.opened.at(0).application, controller.applicationsArray().at(row.opened)) << row.key;
    }
}

TEST_F(Chooser, ClosingKeysOpenNothing)
{
    // The elements must share one tuple type for the list to be deduced: the literals decay to
    // const char* whatever their length, and both modifiers are the same enum.
    for (const auto& [what, key, modifiers] : {std::tuple{"Escape", Qt::Key_Escape, Qt::NoModifier},
                                               std::tuple{"Space", Qt::Key_Space, Qt::NoModifier},
                                               std::tuple{"o", Qt::Key_O, Qt::NoModifier},
                                               std::tuple{"O", Qt::Key_O, Qt::ShiftModifier}}) {
        show(three);
        // The loop's own key hides the fixture's helper of that name, hence the explicit this.
        this->key(key, modifiers);
        EXPECT_FALSE(controller.isShown()) << what;
        EXPECT_FALSE(controller.isLaunching()) << what;
    }
    // A full second is longer than a launch takes, and the events are then processed, so a late
    // opening would show up in the list.
    clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.opened.isEmpty());
}

TEST_F(Chooser, DelegateHearsOnceAfterTheSwellWithTheApplicationExpanded)
{
    show(three);
    EXPECT_EQ(controller.selectionTitleLayer()->string(), QStringLiteral("  Painter  ")) << "the entry read from the expanded path";
    const QImage icon = controller.appLayers().at(0)->contents();
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(200, 30, 30)) << "its own icon file";

    key(Qt::Key_Return);
    EXPECT_TRUE(controller.isLaunching());
    // The second Return and the click on another icon arrive while the first launch runs. They
    // must neither add a launch nor turn it to the second application, which the size and path
    // checked further down confirm.
    key(Qt::Key_Return);
    QTest::mouseClick(&view(), Qt::LeftButton, {}, onIcon(1));
    // Half of the animation, so the panel must be partly faded and the icon partly grown.
    clock.advance(0.25);
    const LayerValues panel = controller.rootLayer()->presentationValues(clock.now);
    EXPECT_GT(panel.opacity, 0.0);
    EXPECT_LT(panel.opacity, 1.0);
    // The presentation values are the animated ones at this moment, converted into the root
    // layer's coordinates so that the centre can be compared with the icon's resting place.
    const QRectF swelling = controller.appLayers().at(0)->convertRectTo(QRectF(0, 0, 128, 128), controller.rootLayer().get(), LayerTree::Presentation);
    EXPECT_GT(swelling.width(), 128.0);
    EXPECT_EQ(swelling.center(), QPointF(84, 104)) << "the icon swells about its centre";
    // Delivers whatever is already queued, so the empty list means that nothing was sent, not that
    // it is still waiting.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.opened.isEmpty()) << "nothing opens before the animation ends";

    clock.advance(0.25);
    QTRY_COMPARE(delegate.opened.size(), 1);
    EXPECT_EQ(delegate.opened.at(0).application, VoskTest::homeFolder() + QStringLiteral("/apps/painter.desktop"));
    EXPECT_EQ(delegate.opened.at(0).item, item);
    EXPECT_FALSE(controller.isShown());
    clock.advance(1.0);
    QTest::qWait(50);
    EXPECT_EQ(delegate.opened.size(), 1) << "one launch however often Return or a click came during it";

    // The launch faded the panel out, so a new showing has to undo that opacity.
    show(three);
    EXPECT_EQ(controller.rootLayer()->presentationValues(clock.now).opacity, 1.0) << "shown again, fully opaque";
}

TEST_F(Chooser, ClicksOpenTheColumnOrTheChoice)
{
    const struct {
        const char* what;
        QPoint at;
        int opened;
    } cases[] = {
        {"on the second icon", onIcon(1), 1},
        {"in the gap after the first icon", QPoint(155, 84), 0},
        {"right of the last icon, the choice being the third", QPoint(465, 84), 2},
    };
    for (const auto& row : cases) {
        delegate.opened.clear();
        show(three);
        // The choice is the third, so the first two rows show that the column clicked wins over
        // it. The last point gives 445 / 143 = 3.1, past the columns, and so opens the choice.
        controller.setSelectionIndex(2);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, row.at);
        clock.advance(VKLaunchController::kLaunchDuration);
        QTRY_COMPARE(delegate.opened.size(), 1);
        EXPECT_EQ(delegate.opened.at(0).application, controller.applicationsArray().at(row.opened)) << row.what;
    }
}

TEST_F(Chooser, RestingPointerMovesTheChoiceAtOnce)
{
    show(three);
    // The event is built and sent by hand, so the test does not depend on where the real pointer
    // is.
    QEnterEvent enter(onIcon(2), onIcon(2), view().mapToGlobal(QPointF(onIcon(2))));
    QApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(view().isHoverTimerRunning());
    // The tick is called directly instead of waiting for the timer, which keeps real time out of
    // the test.
    view().mouseMovedTimer();
    EXPECT_EQ(controller.selectionIndex(), 2);
    EXPECT_EQ(controller.selectionContainerLayer()->animationForKey(QStringLiteral("position")), nullptr) << "a jump, not a glide";

    // Sent as the entry was: a move made through the window system is dropped when the pointer
    // was last seen at that very point, as it was after an earlier run of this test.
    QMouseEvent move(QEvent::MouseMove, onIcon(1), view().mapToGlobal(QPointF(onIcon(1))), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view(), &move);
    view().mouseMovedTimer();
    EXPECT_EQ(controller.selectionIndex(), 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &leave);
    view().mouseMovedTimer();
    EXPECT_FALSE(view().isHoverTimerRunning()) << "the first tick after the pointer left stops the timer";
}

TEST_F(Chooser, LosingTheKeyboardOrAClickElsewhereCloses)
{
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"another widget takes the keyboard", [this] { field->setFocus(Qt::MouseFocusReason); }},
        {"a click on the view under the panel", [this] { QTest::mouseClick(selections, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    for (const auto& row : cases) {
        show(three);
        // Without the keyboard to begin with, the first case would have nothing to lose and would
        // prove nothing.
        ASSERT_TRUE(view().hasFocus());
        row.act();
        EXPECT_FALSE(controller.isShown()) << row.what;
    }
    clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.opened.isEmpty());
}

TEST_F(Chooser, PanelSitsInTheWindowCentredOverTheView)
{
    show(three);
    EXPECT_EQ(view().window(), &window) << "an overlay, not a window of its own";
    // Both centres are compared in the window's coordinates. That needs the panel to be a direct
    // child of the window, because pos() is relative to the parent.
    const QPoint viewCentre = selections->mapTo(&window, QPoint(selections->width() / 2, selections->height() / 2));
    EXPECT_EQ(view().pos() + QPoint(view().width() / 2, view().height() / 2), viewCentre);
}

TEST_F(Chooser, PanelMovesToTheNextWindowAndOutlivesOneDeleted)
{
    for (const bool closeFirst : {true, false}) {
        auto* other = new QWidget;
        other->resize(700, 400);
        other->show();
        controller.showWindowOverView(other, item, &delegate, three);
        EXPECT_EQ(view().window(), other);
        if (closeFirst)
            other->close();
        // Deleting a widget deletes its children, and the panel was just shown inside this one, so
        // the controller has to cope with its panel's host going away, with or without a close
        // before it.
        delete other;

        show(three);
        EXPECT_EQ(view().window(), &window) << "close first " << closeFirst;
        EXPECT_TRUE(controller.isShown());
        key(Qt::Key_2);
        clock.advance(VKLaunchController::kLaunchDuration);
        // The list is not cleared between the passes: the first, with closeFirst true, leaves one
        // opening and the second makes it two. Changing the order of the passes would break this
        // count.
        QTRY_COMPARE(delegate.opened.size(), closeFirst ? 1 : 2);
    }
}

TEST_F(Chooser, DelegateClosedDuringTheSwellIsNotCalled)
{
    // A delegate of its own on the heap, so that it can be destroyed between the start of the
    // launch and its end.
    auto* gone = new RecordingDelegate;
    controller.showWindowOverView(selections, item, gone, three);
    key(Qt::Key_Return);
    delete gone;
    clock.advance(VKLaunchController::kLaunchDuration);
    // The launch must still come to its end with nobody left to tell; were it to stay in progress,
    // the wait would time out.
    QTRY_VERIFY(!controller.isLaunching());
}
