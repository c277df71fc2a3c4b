// Hit testing, conversion and drawing of small 3D scenes: a stage with perspective holding
// panels turned about the vertical axis.

#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/LayerTransaction.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

namespace {

using LayerPtr = std::shared_ptr<Layer>;

struct Stage {
    LayerPtr root = Layer::create(QStringLiteral("root"));
    LayerPtr stage = Layer::create(QStringLiteral("stage"));

    Stage()
    {
        root->setBounds(QRectF(0, 0, 400, 400));
        root->setPosition(QPointF(200, 200));
        stage->setBounds(QRectF(0, 0, 400, 400));
        stage->setPosition(QPointF(200, 200));
        QMatrix4x4 perspective;
        perspective(3, 2) = -1.0f / 800.0f;
        stage->setSublayerTransform(perspective);
        root->addSublayer(stage);
    }

    // A panel centred on the stage, turned by degrees about the vertical axis after being
    // pushed out by z towards the viewer.
    LayerPtr panel(const QString& name, double degrees, double z, const QColor& colour, bool doubleSided = false)
    {
        // With actions off, the settings take effect at once, and the presentation tree shows the
        // panel in place without any time passing.
        LayerTransaction::Scope noActions(true);
        auto layer = Layer::create(name);
        layer->setBounds(QRectF(0, 0, 200, 200));
        layer->setPosition(QPointF(200, 200));
        QMatrix4x4 m;
        m.rotate(float(degrees), 0, 1, 0);
        // Applied to points before the rotation, so z runs along the panel's own normal. At 180
        // degrees a z of -100 therefore ends at +100, nearer to the viewer.
        m.translate(0, 0, float(z));
        layer->setTransform(m);
        layer->setDoubleSided(doubleSided);
        layer->setBackgroundColor(colour);
        stage->addSublayer(layer);
        return layer;
    }
};

// Image rows run downwards while layer y runs upwards, so layer y 65 in a 400 high scene is row
// 400 - 65 = 335.
QColor pixel(const QImage& image, int x, int yDown)
{
    return image.pixelColor(x, yDown);
}

TEST(LayerHitTest, BackFacesAndHiddenLayersAreNeverHitAndTheNearestLayerWins)
{
    Stage s;
    auto front = s.panel(QStringLiteral("front"), 0, 0, Qt::blue);
    auto image = Layer::create(QStringLiteral("image"));
    image->setBounds(QRectF(0, 0, 100, 100));
    image->setPosition(QPointF(100, 100));
    front->addSublayer(image);
    // Nearer to the viewer but turned away: its back faces the viewer.
    auto turned = s.panel(QStringLiteral("turned"), 180, -100, Qt::red);
    // At z 150 this is the nearest panel and it faces the viewer, so only the hidden flag keeps it
    // from being hit.
    auto hidden = s.panel(QStringLiteral("hidden"), 0, 150, Qt::green);
    hidden->setHidden(true);

    // The image covers 150 to 250 both ways and the front panel 100 to 300, so (120, 120) lies on
    // the panel but outside the image.
    EXPECT_EQ(s.root->hitTest(QPointF(200, 200)), image.get()) << "the deepest layer under the point";
    EXPECT_EQ(s.root->hitTest(QPointF(120, 120)), front.get());
    EXPECT_EQ(s.root->hitTest(QPointF(5, 5)), s.stage.get()) << "outside every panel";
    EXPECT_EQ(s.root->hitTest(QPointF(-5, 5)), nullptr);

    turned->setDoubleSided(true);
    EXPECT_EQ(s.root->hitTest(QPointF(200, 200)), turned.get()) << "double-sided: its back can be hit, and it is nearest";
}

TEST(LayerHitTest, NearestOfOverlappingTurnedSiblingsWinsWhateverTheirOrder)
{
    Stage s;
    auto near = s.panel(QStringLiteral("near"), 10, 120, Qt::blue);
    // Added last, so sibling order alone would put it on top. At the centre its plane lies at
    // about z -122 and the other's at +122, and depth has to decide.
    auto far = s.panel(QStringLiteral("far"), -10, -120, Qt::red);
    EXPECT_EQ(s.root->hitTest(QPointF(200, 200)), near.get());

    const QImage drawn = LayerRenderer::renderToImage(*s.root, AnimationClock::now());
    EXPECT_EQ(pixel(drawn, 200, 200), QColor(Qt::blue)) << "the nearer panel is drawn over the farther";
}

TEST(LayerHitTest, MovingLayerIsHitWhereItIsDrawn)
{
    FakeClock clock;
    Stage s;
    auto moving = s.panel(QStringLiteral("moving"), 0, 0, Qt::blue);
    KeyframeAnimation slide;
    slide.keyPath = QStringLiteral("position");
    slide.values = {QPointF(200, 200), QPointF(600, 200)};
    slide.duration = 1.0;
    slide.fillMode = KeyframeAnimation::FillMode::Forwards;
    slide.removedOnCompletion = false;
    moving->addAnimation(slide, QStringLiteral("slide"));
    // The slide has moved the panel from 100..300 to 300..500, so x 200 is free and x 350 is
    // covered, while the model stays at 100..300.
    clock.advance(0.5); // the panel's centre is at x 400
    EXPECT_EQ(s.root->hitTest(QPointF(200, 200), LayerTree::Presentation), s.stage.get());
    EXPECT_EQ(s.root->hitTest(QPointF(350, 200), LayerTree::Presentation), moving.get());
    EXPECT_EQ(s.root->hitTest(QPointF(200, 200), LayerTree::Model), moving.get());
}

TEST(LayerConversion, PointsAndRectsCrossTurnedLayers)
{
    Stage s;
    auto turned = s.panel(QStringLiteral("turned"), 50, 60, Qt::blue);
    // The depth 60 cos 50° = 38.57 gives w = 0.952, and the offset 60 sin 50° = 45.96 becomes
    // 45.96 / 0.952 = 48.29 to the right of 200.
    const QPointF centre = turned->convertPointTo(QPointF(100, 100), s.root.get());
    // (60 sin 50°, 0, 60 cos 50°) from the stage's centre, seen through the perspective of 800.
    EXPECT_NEAR(centre.x(), 248.29, 0.05);
    EXPECT_NEAR(centre.y(), 200.0, 1e-3);
    // The flat point has lost its depth, so the way back must find where the line of sight meets
    // the turned plane.
    const QPointF back = s.root->convertPointTo(centre, turned.get());
    EXPECT_NEAR(back.x(), 100.0, 1e-3);
    EXPECT_NEAR(back.y(), 100.0, 1e-3);
    // The turned panel looks narrower than it is, and keeps its height at its centre line.
    const QRectF seen = turned->convertRectTo(turned->bounds(), s.root.get());
    // The near edge has w 0.856 and lands 21.4 left of the centre, the far edge has w 1.048 and
    // lands 105.2 right of it: about 127 wide, and about 234 high at the near edge.
    EXPECT_LT(seen.width(), 180.0);
    EXPECT_GT(seen.height(), 150.0);
}

TEST(LayerRendering, ContentsUprightBackFacesAbsentAndCornersAtNaturalSize)
{
    Stage s;
    QImage twoTone(20, 20, QImage::Format_ARGB32_Premultiplied);
    twoTone.fill(Qt::blue);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x)
            twoTone.setPixelColor(x, y, Qt::red); // the first rows: the top of the picture
    }
    auto picture = s.panel(QStringLiteral("picture"), 0, 0, Qt::transparent);
    picture->setContents(twoTone);
    // Ends up at z +200, in front of the picture and larger than it, so if its back were drawn it
    // would cover both sampled halves.
    auto away = s.panel(QStringLiteral("away"), 180, -200, Qt::green);
    auto corner = Layer::create(QStringLiteral("corner"));
    corner->setPosition(QPointF(50, 50)); // no size of its own
    corner->setContents(twoTone);
    corner->setContentsGravity(ContentsGravity::BottomRight);
    s.root->addSublayer(corner);

    const QImage drawn = LayerRenderer::renderToImage(*s.root, AnimationClock::now(), Qt::white);
    EXPECT_EQ(pixel(drawn, 200, 110), QColor(Qt::red)) << "upper half of the panel";
    EXPECT_EQ(pixel(drawn, 200, 290), QColor(Qt::blue)) << "lower half of the panel";
    // Every fourth pixel is enough, as the panel would be about 267 pixels wide.
    for (int y = 0; y < drawn.height(); y += 4) {
        for (int x = 0; x < drawn.width(); x += 4)
            ASSERT_NE(pixel(drawn, x, y), QColor(Qt::green)) << "a back face was drawn at " << x << "," << y;
    }
    // The corner shows its image left of and above its point (y up): x 30..50, layer y 50..70.
    EXPECT_EQ(pixel(drawn, 40, 400 - 65), QColor(Qt::red));
    EXPECT_EQ(pixel(drawn, 40, 400 - 55), QColor(Qt::blue));
    EXPECT_EQ(pixel(drawn, 60, 400 - 45), QColor(Qt::white));

    away->setDoubleSided(true);
    const QImage both = LayerRenderer::renderToImage(*s.root, AnimationClock::now(), Qt::white);
    EXPECT_EQ(pixel(both, 200, 200), QColor(Qt::green)) << "a double-sided back face is drawn";
}

TEST(LayerRendering, FlatSubtreeDrawnFromItsCacheFollowsEveryChange)
{
    Stage s;
    auto column = s.panel(QStringLiteral("column"), 20, 0, Qt::transparent);
    auto slot = Layer::create(QStringLiteral("slot"));
    slot->setBounds(QRectF(0, 0, 100, 100));
    slot->setPosition(QPointF(100, 100));
    slot->setBackgroundColor(Qt::blue);
    column->addSublayer(slot);
    auto label = Layer::create(QStringLiteral("label"));
    label->setBounds(QRectF(0, 0, 20, 20));
    label->setPosition(QPointF(50, 50));
    label->setBackgroundColor(Qt::yellow);
    slot->addSublayer(label);

    // One fixed time for the three draws, so a colour can differ only through the edits between
    // them.
    const double now = AnimationClock::now();
    EXPECT_EQ(pixel(LayerRenderer::renderToImage(*s.root, now), 200, 200), QColor(Qt::yellow));
    // Makes sure the column qualifies for the cache; otherwise the checks below could pass without
    // a cached picture ever having to be renewed. The edits are made two levels below the column.
    EXPECT_TRUE(column->compositeCache().cacheable);
    label->setBackgroundColor(Qt::magenta);
    EXPECT_EQ(pixel(LayerRenderer::renderToImage(*s.root, now), 200, 200), QColor(Qt::magenta));
    label->setHidden(true);
    EXPECT_EQ(pixel(LayerRenderer::renderToImage(*s.root, now), 200, 200), QColor(Qt::blue));
}

TEST(LayerHostWidget, RootFillsTheWidgetAndPointsAreFlippedOnce)
{
    LayerHostWidget widget;
    widget.resize(300, 200);
    auto root = Layer::create(QStringLiteral("root"));
    auto low = Layer::create(QStringLiteral("low"));
    {
        LayerTransaction::Scope noActions(true);
        low->setBounds(QRectF(0, 0, 300, 50));
        low->setPosition(QPointF(150, 25)); // the bottom strip, y upwards
    }
    root->addSublayer(low);
    widget.setRootLayer(root);
    EXPECT_EQ(root->bounds(), QRectF(0, 0, 300, 200));
    // In a widget 200 high, y 190 is layer y 10, inside the strip from 0 to 50. A second flip
    // would turn it back to 190 and hit the root.
    EXPECT_EQ(widget.layerAt(QPointF(10, 190)), low.get()) << "near the widget's bottom edge";
    EXPECT_EQ(widget.layerAt(QPointF(10, 10)), root.get());
    // The widget is never shown, and Qt holds back the resize event of a hidden widget, so the new
    // height has to be picked up without one. Now y 390 is layer y 10.
    widget.resize(300, 400);
    EXPECT_EQ(widget.layerAt(QPointF(10, 390)), low.get());
    EXPECT_EQ(root->bounds(), QRectF(0, 0, 300, 400));
}

} // namespace
