/*
 * Runs progress sheets and the shared status bubble through real event processing and checks what
 * is left visible, counted or deleted. A sheet is shown over a window, then pumped through
 * updateRunLoop() between steps of work, which is where a click on its button or the closing of
 * its window takes effect. The tests queue such events with zero timers before entering the loop.
 * QPointers tell whether a sheet or window has been deleted meanwhile.
 */
#include "controls/QWProgressController.h"
#include "controls/QWStatusDisplayer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SheetFixture : testing::Test {
    // Closing this window deletes it. A test that closes it must then set the pointer to null, so
    // that the destructor's delete has nothing to do.
    QWidget* window = new QWidget;
    QObject target;
    int stopCalls = 0;

    SheetFixture()
    {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(640, 420);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~SheetFixture() override { delete window; }

    QWProgressController::CancelSelector countStops()
    {
        // The callback holds the fixture's address, so a sheet using it must not call it after the
        // fixture is gone.
        return [this] { ++stopCalls; };
    }
};

} // namespace

TEST_F(SheetFixture, OnlyASheetWithoutStopButtonShowsTheSecondLine)
{
    QPointer<QWProgressController> plain = new QWProgressController(nullptr, {}, QStringLiteral("Tagging"), 20);
    plain->showProgressWindowModalForWindow(window);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(plain->cancelButton()->isHidden());
    plain->setSupplementaryInfo(QStringLiteral("beach.jpg"));
    EXPECT_FALSE(plain->supplementaryInfoField()->isHidden());

    QPointer<QWProgressController> stoppable =
        new QWProgressController(&target, countStops(), QStringLiteral("Moving %1 items"), 20, QStringLiteral("Halt"));
    EXPECT_FALSE(stoppable->cancelButton()->isHidden());
    EXPECT_EQ(stoppable->cancelButton()->text(), QStringLiteral("Halt"));
    stoppable->setSupplementaryInfo(QStringLiteral("beach.jpg"));
    EXPECT_TRUE(stoppable->supplementaryInfoField()->isHidden());
    delete plain;
    delete stoppable;
}

TEST_F(SheetFixture, BarRedrawsOnlyPastTheThreshold)
{
    QWProgressController sheet(nullptr, {}, QStringLiteral("Tagging"), 100);
    QSignalSpy redraws(sheet.progress(), &QProgressBar::valueChanged);
    for (int i = 0; i < 10; ++i)
        sheet.incrementBy(0.5);
    // Ten steps of 0.5 add up to 5 items. The total keeps every step, while the bar changes value
    // only five times.
    EXPECT_DOUBLE_EQ(sheet.totalSoFar(), 5.0);
    EXPECT_EQ(redraws.count(), 5) << "half-item steps of a 100-item bar redraw every second step";

    QWProgressController empty(nullptr, {}, QStringLiteral("Nothing to do"), 0);
    empty.incrementBy(1.0);
    EXPECT_DOUBLE_EQ(empty.totalSoFar(), 1.0) << "a range of 0 items is not divided by";
    EXPECT_EQ(empty.progress()->value(), empty.progress()->maximum());

    QWProgressController busy(nullptr, {}, QStringLiteral("Looking"), -1);
    // QProgressBar shows a busy indicator when its minimum and maximum are both 0.
    EXPECT_EQ(busy.progress()->maximum(), 0) << "-1 items: an indeterminate bar";
}

TEST_F(SheetFixture, StopEndsTheSheetAndMarksOnlyThatSheet)
{
    QPointer<QWProgressController> first = new QWProgressController(&target, countStops(), QStringLiteral("Copying"), 50);
    first->showProgressWindowModalForWindow(window);
    // A zero timer fires only when events are processed, so the click arrives from within
    // updateRunLoop().
    QTimer::singleShot(0, first->cancelButton(), &QPushButton::click);
    int done = 0;
    // The limit of 50 ends the loop even if the stop never comes through, and the check on done
    // then fails.
    while (first->updateRunLoop() && done < 50) {
        first->incrementBy(1);
        ++done;
    }
    ASSERT_TRUE(first);
    EXPECT_LT(done, 50) << "the loop stops at its next check";
    EXPECT_TRUE(first->stopRequested());
    EXPECT_EQ(stopCalls, 1);
    EXPECT_FALSE(first->isVisible());

    QWProgressController second(&target, countStops(), QStringLiteral("Copying"), 5);
    second.showProgressWindowModalForWindow(window);
    EXPECT_FALSE(second.stopRequested()) << "each sheet has its own stop flag";
    second.endSheet(1);
    EXPECT_EQ(stopCalls, 2) << "the owner's end performs the selector too";
    // Ending a sheet from code runs the callback but does not count as a request to stop.
    EXPECT_FALSE(second.stopRequested());
    second.endSheet(1);
    EXPECT_EQ(stopCalls, 2) << "a sheet ends once";
    delete first;
}

TEST_F(SheetFixture, WindowClosedInsideThePumpedLoopEndsItSafely)
{
    QPointer<QWProgressController> sheet = new QWProgressController(&target, countStops(), QStringLiteral("Tagging"), 100);
    sheet->showProgressWindowModalForWindow(window);
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, window, &QWidget::close);
    int rounds = 0;
    // The pointer is tested before each call, because the previous round may have deleted the
    // sheet along with its window.
    while (sheet && sheet->updateRunLoop() && rounds < 1000)
        ++rounds;
    // A window that deletes itself on close does so through a deferred delete, so it may take
    // further event processing before the guard is cleared.
    QTRY_VERIFY(guard.isNull());
    EXPECT_TRUE(sheet.isNull()) << "the sheet went with its window";
    EXPECT_LT(rounds, 1000);
    window = nullptr;
}

TEST(StatusDisplayer, FadesInOverTheViewAndEachShowRestartsTheFadeOut)
{
    QWidget window;
    window.resize(600, 400);
    QWidget view(&window);
    view.setGeometry(0, 50, 600, 350);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWStatusDisplayer* status = QWStatusDisplayer::singleInstance();
    EXPECT_TRUE(QWStatusDisplayer::hasInstance());
    status->setAnimationDuration(10);
    status->showStatusString(QStringLiteral("Tagged 3 images"), 60.0, &view);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->parentWidget(), &window);
    // The view starts at 50 and is 350 high, a fifth of which is 70, so the edge lies at 120.
    // QRect::bottom() is one less than top plus height, hence the + 1.
    EXPECT_EQ(status->geometry().bottom() + 1, 50 + 70) << "bottom edge a fifth of the view's height below its top";
    QTRY_COMPARE(status->alphaValue(), 1.0);

    status->showStatusString(QStringLiteral("Tagged 4 images"), 1.0, &view);
    EXPECT_EQ(status->alphaValue(), 1.0) << "a visible status does not flicker to transparent";
    status->showStatusString(QStringLiteral("Tagged 5 images"), 120.0, &view);
    EXPECT_EQ(status->mainText()->text(), QStringLiteral("Tagged 5 images"));
    // The timer counts in milliseconds. The earlier call asked for 1 second, so more than 60000
    // left shows that the timer was restarted for 120 seconds.
    EXPECT_GT(status->fadeOutTimer().remainingTime(), 60000) << "the earlier, shorter time no longer applies";

    status->showStatusString(QStringLiteral("Done"), 0.0, &view);
    QTRY_VERIFY(!status->isVisible());
    EXPECT_EQ(status->alphaValue(), 0.0);
    window.close();
    // A bubble still parented to this window would be deleted with it at the end of the test,
    // leaving the shared instance unusable.
    EXPECT_EQ(status->parentWidget(), nullptr) << "the shared status outlives the window";
}
