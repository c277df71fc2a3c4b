/*
 * Lays out small layer trees and checks the frames that result. A test gives a container a layout
 * manager, ties sublayers to the container or to a named sibling through constraints, and calls
 * layoutIfNeeded before it reads any frame. Further changes to size, text or sublayers are
 * followed by another such call, which shows what makes a layer lay out again. The last test swaps
 * the constraint manager for one that just counts its passes.
 */
#include "platform/layers/ConstraintLayoutManager.h"
#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using A = ConstraintAttribute;
const QString kSuper = LayerConstraint::superlayer();

// The bounds and manager are only set here; the caller adds sublayers and then asks for the
// layout.
std::shared_ptr<Layer> container(QRectF bounds)
{
    auto layer = Layer::create(QStringLiteral("container"));
    layer->setBounds(bounds);
    layer->setLayoutManager(ConstraintLayoutManager::shared());
    return layer;
}

TEST(ConstraintLayout, EdgesCentresAndSizesOfTheSuperlayer)
{
    auto parent = container(QRectF(0, 0, 400, 300));
    auto fill = Layer::create(QStringLiteral("fill"));
    // Opposite edges are both tied, so the layer needs no bounds of its own: its size follows from
    // them.
    for (A a : {A::MinX, A::MaxX, A::MinY, A::MaxY})
        fill->addConstraint(LayerConstraint::make(a, kSuper, a));
    auto centred = Layer::create(QStringLiteral("centred"));
    centred->setBounds(QRectF(0, 0, 40, 20));
    centred->addConstraint(LayerConstraint::make(A::MidX, kSuper, A::MidX));
    // The offset moves the centre to 300 / 2 + 20 = 170, so a layer 20 high starts at 160.
    centred->addConstraint(LayerConstraint::make(A::MidY, kSuper, A::MidY, 20));
    auto half = Layer::create(QStringLiteral("half"));
    // Width is 400 * 0.5 = 200 and height 300 - 100 = 200. The right edge at 400 - 10 = 390 then
    // puts the left one at 190.
    half->addConstraint(LayerConstraint::make(A::Width, kSuper, A::Width, 0, 0.5));
    half->addConstraint(LayerConstraint::make(A::Height, kSuper, A::Height, -100));
    half->addConstraint(LayerConstraint::make(A::MaxX, kSuper, A::MaxX, -10));
    half->addConstraint(LayerConstraint::make(A::MinY, kSuper, A::MinY, 5));
    for (const auto& layer : {fill, centred, half})
        parent->addSublayer(layer);

    parent->layoutIfNeeded();
    EXPECT_EQ(fill->frame(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(centred->frame(), QRectF(180, 160, 40, 20));
    EXPECT_EQ(half->frame(), QRectF(190, 5, 200, 200));

    parent->setBounds(QRectF(0, 0, 600, 300));
    parent->layoutIfNeeded();
    EXPECT_EQ(fill->frame(), QRectF(0, 0, 600, 300)) << "a new size lays the sublayers out again";
}

TEST(ConstraintLayout, SiblingSourcesArePlacedFirstAndTextLayersTakeTheirTextsSize)
{
    auto parent = container(QRectF(0, 0, 500, 400));
    // Added before the sibling it depends on.
    auto description = TextLayer::create(QStringLiteral("description"));
    description->setFontSize(12);
    description->setString(QStringLiteral("thirty-one images"));
    description->addConstraint(LayerConstraint::make(A::MaxX, QStringLiteral("title"), A::MaxX));
    // The source is found by the name the sibling was created with. The bottom edge goes 5 below
    // the title's top edge, so the two frames overlap by 5.
    description->addConstraint(LayerConstraint::make(A::MaxY, QStringLiteral("title"), A::MinY, 5));
    auto title = TextLayer::create(QStringLiteral("title"));
    title->setFontSize(58);
    title->setString(QStringLiteral("Searching"));
    // The right edge lands at 500 / 2 - 150 = 100 and the centre at 400 / 2 + 20 = 220. No width
    // is given, since it comes from the text.
    title->addConstraint(LayerConstraint::make(A::MaxX, kSuper, A::MidX, -150));
    title->addConstraint(LayerConstraint::make(A::MidY, kSuper, A::MidY, 20));
    // Placing layers in the order they were added would read the title's frame before it was set.
    parent->addSublayer(description);
    parent->addSublayer(title);
    parent->layoutIfNeeded();

    QFont font;
    // The expected width is measured with the same pixel size as the title, since text widths
    // differ between machines and cannot be written as a fixed number.
    font.setPixelSize(58);
    const QFontMetricsF metrics(font);
    const QRectF titleFrame = title->frame();
    EXPECT_NEAR(titleFrame.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("Searching"))), 0.01);
    EXPECT_DOUBLE_EQ(titleFrame.right(), 100.0);
    EXPECT_DOUBLE_EQ(titleFrame.center().y(), 220.0);
    const QRectF descriptionFrame = description->frame();
    EXPECT_DOUBLE_EQ(descriptionFrame.right(), 100.0);
    EXPECT_DOUBLE_EQ(descriptionFrame.bottom(), titleFrame.top() + 5);

    // A longer text widens the layer at the next layout, keeping its right edge.
    description->setString(QStringLiteral("thirty-one images in four folders"));
    // Neither bounds nor constraints were touched, so the new string by itself must cause this
    // layout.
    parent->layoutIfNeeded();
    EXPECT_GT(description->frame().width(), descriptionFrame.width());
    EXPECT_DOUBLE_EQ(description->frame().right(), 100.0);
}

TEST(ConstraintLayout, TurnedLayerIsPlacedByItsTurnedBox)
{
    auto parent = container(QRectF(0, 0, 200, 200));
    auto turned = Layer::create(QStringLiteral("turned"));
    turned->setBounds(QRectF(0, 0, 50, 10));
    QMatrix4x4 quarter;
    // A quarter turn makes the 50x10 layer cover a box 10 wide and 50 high, and the constraints
    // apply to that box.
    quarter.rotate(-90, 0, 0, 1);
    turned->setTransform(quarter);
    turned->addConstraint(LayerConstraint::make(A::MaxX, kSuper, A::MaxX, 12));
    // The top edge goes to 200 - 2 = 198 and the right one to 200 + 12 = 212, so the frame may
    // reach outside its container.
    turned->addConstraint(LayerConstraint::make(A::MinY, kSuper, A::MaxY, -2));
    parent->addSublayer(turned);
    parent->layoutIfNeeded();
    const QRectF frame = turned->frame();
    // QMatrix4x4 stores floats, so the turned box is compared with a tolerance.
    EXPECT_NEAR(frame.width(), 10.0, 1e-4);
    EXPECT_NEAR(frame.height(), 50.0, 1e-4);
    EXPECT_NEAR(frame.right(), 212.0, 1e-4);
    EXPECT_NEAR(frame.top(), 198.0, 1e-4);
}

TEST(ConstraintLayout, CustomManagerRunsOnResizeAndWhenSublayersChange)
{
    struct Counting : LayoutManager {
        int passes = 0;
        void layoutSublayersOfLayer(Layer&) override { ++passes; }
    };
    // The test keeps its own pointer to the manager so that it can read the count while the layer
    // uses it.
    auto counting = std::make_shared<Counting>();
    auto layer = Layer::create();
    layer->setLayoutManager(counting);
    layer->layoutIfNeeded();
    layer->layoutIfNeeded();
    EXPECT_EQ(counting->passes, 1) << "a layer laid out once needs no second pass";
    layer->setBounds(QRectF(0, 0, 10, 10));
    // Laying out after each change keeps two changes from sharing one pass and hiding a missed
    // one.
    layer->layoutIfNeeded();
    layer->addSublayer(Layer::create());
    layer->layoutIfNeeded();
    layer->setBounds(QRectF(5, 5, 10, 10)); // moved origin, same size
    layer->layoutIfNeeded();
    // One first pass, one for the new size and one for the added sublayer; the moved origin adds
    // none.
    EXPECT_EQ(counting->passes, 3);
}

} // namespace
