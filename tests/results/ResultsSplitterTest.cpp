// The splitter above the results pane: clamped drags and the stored height.

#include "platform/defaults/UserDefaults.h"
#include "results/VKResultsSplitterView.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A positive delta grows view one, the results pane (minimum 267), at the cost of view two, the
// upper pane (minimum 100). The delta is first raised to at least 267 - heightOne, then cut to at
// most heightTwo - 100, and the second limit wins. With heights 250 and 110 the results pane wants
// 17, but the upper pane can give only 10.
TEST(ResultsSplitter, ClampKeepsBothMinimumsAndTheUpperOneWins)
{
    const struct {
        const char* what;
        double delta, heightOne, heightTwo;
        double allowed;
    } cases[] = {
        {"room on both sides", 30, 300, 300, 30},
        {"down to the results minimum", -100, 300, 300, -33},
        {"up to the upper minimum", 250, 300, 300, 200},
        {"already below the results minimum: pushed back up", 0, 250, 300, 17},
        {"window too small for both: the upper pane keeps 100", 0, 250, 110, 10},
        {"upper pane below its minimum: the results pane gives way", 0, 250, 90, -10},
        {"nothing asked, nothing wrong", 0, 300, 300, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VKResultsSplitterView::clampDelta(c.delta, c.heightOne, c.heightTwo, 267, 100), c.allowed)
            << c.what;
}

// The upper and results panes are children of window and the splitter is a child of results, so
// the bar moves with the pane it resizes, and destroying window deletes them all.
struct SplitWindow {
    QWidget window;
    QWidget* upper = new QWidget(&window);
    QWidget* results = new QWidget(&window);
    VKResultsSplitterView* splitter = new VKResultsSplitterView(results);
    int heightWrites = 0;
    int observer = 0;

    SplitWindow()
    {
        window.resize(800, 700);
        upper->setGeometry(0, 0, 800, 400);
        results->setGeometry(0, 400, 800, 300);
        splitter->setGeometry(0, 0, 800, VKResultsSplitterView::kBarHeight);
        splitter->setViewOne(results, VKResultsSplitterView::kResultsMinimumHeight);
        splitter->setViewTwo(upper, VKResultsSplitterView::kUpperMinimumHeight);
        observer = UserDefaults::standardUserDefaults().addObserver(QStringLiteral("VKResultsHeight"),
                                                                    [this](const QString&) { ++heightWrites; });
        window.show();
    }
    // The observer captures this, so it must be removed before the struct goes; the defaults
    // object is shared and outlives it.
    ~SplitWindow() { UserDefaults::standardUserDefaults().removeObserver(observer); }

    // Drags the bar from its middle by these steps (upwards negative y), one move event each.
    void drag(const QList<int>& steps)
    {
        const QPoint grip(400, VKResultsSplitterView::kBarHeight / 2);
        QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
        for (int step : steps) {
            // A step is an offset from the grip in the splitter's own coordinates, and mapToGlobal
            // runs afresh for each step because the bar may have moved since the last one.
            QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() + step), splitter->mapToGlobal(QPointF(grip.x(), grip.y() + step)),
                             Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(splitter, &move);
        }
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip);
    }
};

TEST(ResultsSplitter, DragMovesTheBoundaryWithinTheMinimumsAndStoresTheHeightOnce)
{
    SplitWindow w;
    w.drag({-10, -20, -30});
    // The last offset decides, not the sum of the steps: 300 + 30 = 360, where adding them up
    // would give 360 for the growth's end only by 10 + 20.
    EXPECT_EQ(w.results->geometry(), QRect(0, 340, 800, 360)) << "the bar follows the pointer up";
    EXPECT_EQ(w.upper->geometry(), QRect(0, 0, 800, 340));
    EXPECT_EQ(w.heightWrites, 1) << "one write per drag, not per step";
    EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("VKResultsHeight"), 360.0);

    w.drag({200, 400});
    EXPECT_EQ(w.results->height(), 267) << "the results pane stops at its minimum";
    w.drag({-800});
    EXPECT_EQ(w.upper->height(), 100) << "the upper pane stops at its minimum";
    // QRect::bottom() is top + height - 1, so a pane ending at 700 reports 699.
    EXPECT_EQ(w.results->geometry().bottom(), 699) << "the results pane keeps its bottom edge";
    EXPECT_EQ(w.heightWrites, 3);
    EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("VKResultsHeight"), 600.0);

    // A press and release without a move writes nothing.
    w.drag({});
    EXPECT_EQ(w.heightWrites, 3);
}

TEST(ResultsSplitter, ResizesStoreTheHeightOnceTheySettle)
{
    SplitWindow w;
    w.results->setGeometry(0, 500, 800, 200);   // the window shrank the results pane
    for (int i = 0; i < 5; ++i)
        w.splitter->enforceMinimums();
    // The pane lacks 67 of its 267, so its top moves from 500 to 433 and the upper pane gives up
    // the same 67, from 400 to 333. The gap of 100 between them stays.
    EXPECT_EQ(w.results->geometry(), QRect(0, 433, 800, 267));
    EXPECT_EQ(w.upper->height(), 333);
    EXPECT_EQ(w.heightWrites, 0) << "nothing written while resizes go on";
    // Runs the event loop until the delayed write arrives; the five calls above must lead to a
    // single one.
    QTRY_COMPARE(w.heightWrites, 1);
    EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("VKResultsHeight"), 267.0);
}

} // namespace
