// Frame pacing of the layer host on an injected clock: while a layer moves, frames are asked
// for at the screen's refresh rate by a repeating timer that a paint never restarts; once nothing
// moves, and for a tree at rest, none are. A host that asks for it draws moving frames of a dense
// screen at one pixel per point and the frame at rest at the screen's density.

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

// A still card of one-device-pixel detail at density 2 beside the moving layer: drawn into a
// frame of density 2, each pixel differs from its neighbour only where the detail was kept.
struct DetailedHost : Host {
    std::shared_ptr<Layer> card = Layer::create(QStringLiteral("card"));

    DetailedHost()
    {
        QImage checks(40, 40, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x)
                checks.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        checks.setDevicePixelRatio(2);
        LayerTransaction::Scope noActions(true);
        // The detail lies a level down, so the card is drawn from its cached image.
        auto detail = Layer::create(QStringLiteral("detail"));
        detail->setBounds(QRectF(0, 0, 20, 20));
        detail->setPosition(QPointF(10, 10));
        detail->setContents(checks);
        card->setBounds(QRectF(0, 0, 20, 20));
        card->setPosition(QPointF(60, 50));
        card->addSublayer(detail);
        root->addSublayer(card);
    }

    QImage densePaint()
    {
        QImage frame(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        frame.fill(Qt::transparent);
        widget.render(&frame);
        return frame;
    }
};

// Pixels of the card's middle (device rows 90 to 109, columns 110 to 129) that differ from their
// right-hand neighbour.
int sharpEdgesInTheCard(const QImage& frame)
{
    int edges = 0;
    for (int y = 90; y < 110; ++y) {
        for (int x = 110; x < 130; ++x)
            edges += frame.pixel(x, y) != frame.pixel(x + 1, y) ? 1 : 0;
    }
    return edges;
}

TEST(LayerFramePacing, MovingFramesOfADenseScreenAreDrawnAtOnePixelPerPointAndTheFrameAtRestSharp)
{
    DetailedHost host;
    host.slide(1.0);
    EXPECT_EQ(sharpEdgesInTheCard(host.densePaint()), 400) << "a host draws at the screen's density unless asked";
    host.widget.setMovingFrameDensity(MovingFrameDensity::OnePixelPerPoint);
    const QImage moving = host.densePaint();
    EXPECT_EQ(host.widget.paintedPixelRatio(), 2.0) << "the screen's density, which thumbnails are asked for in";
    for (int y = 90; y < 110; y += 2) {
        for (int x = 110; x < 130; x += 2) {
            const QRgb p = moving.pixel(x, y);
            ASSERT_TRUE(p == moving.pixel(x + 1, y) && p == moving.pixel(x, y + 1) && p == moving.pixel(x + 1, y + 1))
                << "each point drawn once, as a block of four device pixels, at " << x << ", " << y;
        }
    }
    EXPECT_EQ(sharpEdgesInTheCard(moving), 0);

    host.clock.advance(1.5);
    const QImage atRest = host.densePaint();
    EXPECT_EQ(sharpEdgesInTheCard(atRest), 400) << "every device pixel of the detail kept";
}

} // namespace
