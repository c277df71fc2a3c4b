// Frame pacing of the layer host on an injected clock: while a layer moves, frames are asked
// for at the screen's refresh rate by a repeating timer that a paint never restarts; once nothing
// moves, and for a tree at rest, none are.

#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerTransaction.h"

#include "FakeClock.h"

#include <QScreen>
#include <QSignalSpy>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Host {
    FakeClock clock;
    LayerHostWidget widget;
    std::shared_ptr<Layer> root = Layer::create(QStringLiteral("root"));
    std::shared_ptr<Layer> mover = Layer::create(QStringLiteral("mover"));

    Host()
    {
        LayerTransaction::Scope noActions(true);
        mover->setBounds(QRectF(0, 0, 20, 20));
        root->addSublayer(mover);
        widget.resize(200, 100);
        widget.setRootLayer(root);
    }

    // One frame, painted as the window system would have it painted.
    void paint()
    {
        QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
        widget.render(&frame);
    }

    void slide(double seconds)
    {
        KeyframeAnimation slide;
        slide.keyPath = QStringLiteral("position");
        slide.values = {QPointF(10, 10), QPointF(190, 10)};
        slide.duration = seconds;
        slide.fillMode = KeyframeAnimation::FillMode::Forwards;
        slide.removedOnCompletion = false;
        mover->addAnimation(slide, QStringLiteral("slide"));
    }
};

int expectedInterval(const QWidget& widget)
{
    const double rate = widget.screen() && widget.screen()->refreshRate() >= 20 ? widget.screen()->refreshRate() : 60.0;
    return int(std::floor(1000.0 / rate));
}

TEST(LayerFramePacing, MovingTreeAsksForFramesAtTheDisplayRateUntilItRests)
{
    Host host;
    QSignalSpy frames(&host.widget, &LayerHostWidget::frameRequested);
    host.slide(1.0);
    host.paint();
    ASSERT_TRUE(host.widget.isPacingFrames());
    EXPECT_EQ(host.widget.frameInterval(), expectedInterval(host.widget));

    // The clock stands still mid-slide: frames keep coming, each paint leaving the timer running.
    QTRY_VERIFY(frames.count() >= 2);
    host.paint();
    QTRY_VERIFY(frames.count() >= 4);
    EXPECT_TRUE(host.widget.isPacingFrames());

    host.clock.advance(1.5); // past the end: the next tick asks for the last frame and stops
    QTRY_VERIFY(!host.widget.isPacingFrames());
    host.paint();
    EXPECT_FALSE(host.widget.isPacingFrames()) << "a finished animation that stays installed asks for nothing";
}

TEST(LayerFramePacing, TreeAtRestAsksForNoFrames)
{
    Host host;
    QSignalSpy frames(&host.widget, &LayerHostWidget::frameRequested);
    host.paint();
    {
        LayerTransaction::Scope noActions(true);
        host.mover->setBackgroundColor(Qt::red); // a change without motion repaints once
    }
    host.paint();
    EXPECT_FALSE(host.widget.isPacingFrames());
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count(), 0);
}

} // namespace
