/*
 * Checks how layers mix keyframe animations into the values they show: angles and scales at chosen
 * times, replacement and removal by key, implicit moves, and the counts and end times passed up
 * the tree. Timed tests create a FakeClock first and then advance it or add an offset to
 * clock.now, so none waits for real time. presentationValues gives the animated state, while the
 * plain getters give the model, which an explicit animation must leave alone.
 */
#include "platform/layers/Layer.h"
#include "platform/layers/LayerTransaction.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Serves scales as well as angles, since the key path is a parameter. The animation fills forwards
// and stays attached after its end, so its last value holds until it is replaced or removed; a
// test that wants it gone must set removedOnCompletion itself.
KeyframeAnimation rotation(const QString& keyPath, QList<QVariant> angles, double duration)
{
    KeyframeAnimation animation;
    animation.keyPath = keyPath;
    animation.values = std::move(angles);
    animation.duration = duration;
    animation.fillMode = KeyframeAnimation::FillMode::Forwards;
    animation.removedOnCompletion = false;
    return animation;
}

// QMatrix4x4 turns by degrees while the animations hold radians, hence the factor. The rotation is
// multiplied on the right of base, so points are turned before the perspective applies.
QMatrix4x4 turnedAboutY(const QMatrix4x4& base, double radians)
{
    QMatrix4x4 m = base;
    m.rotate(float(radians * 180.0 / M_PI), 0, 1, 0);
    return m;
}

void expectMatrixNear(const QMatrix4x4& actual, const QMatrix4x4& expected)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), 1e-5) << "element " << r << "," << c;
    }
}

TEST(LayerPresentation, AnimatedRotationTurnsThePresentationAndLeavesTheModel)
{
    FakeClock clock;
    auto layer = Layer::create();
    QMatrix4x4 perspective;
    // Makes w = 1 - z / 700, so a point at z 350 has w 0.5 and appears twice as far from the
    // centre.
    perspective(3, 2) = -1.0f / 700.0f;
    layer->setSublayerTransform(perspective);
    // Three values share the 2 s as two segments of 1 s. At 0.5 s the angle is half of 1, and at
    // 1.5 s it is 1 + (3 - 1) / 2 = 2.
    layer->addAnimation(rotation(QStringLiteral("sublayerTransform.rotation.y"), {0.0, 1.0, 3.0}, 2.0), QStringLiteral("spin"));

    clock.advance(0.5); // half-way through the first segment
    expectMatrixNear(layer->presentationValues(clock.now).sublayerTransform, turnedAboutY(perspective, 0.5));
    clock.advance(1.0); // half-way through the second
    expectMatrixNear(layer->presentationValues(clock.now).sublayerTransform, turnedAboutY(perspective, 2.0));
    clock.advance(10.0); // long after the end, kept and filled forwards
    expectMatrixNear(layer->presentationValues(clock.now).sublayerTransform, turnedAboutY(perspective, 3.0));
    EXPECT_EQ(layer->sublayerTransform(), perspective) << "the model value never changes";
}

TEST(LayerPresentation, ScaleAnimationGrowsTheLayerAboutItsAnchor)
{
    FakeClock clock;
    auto parent = Layer::create();
    auto icon = Layer::create();
    parent->addSublayer(icon);
    icon->setBounds(QRectF(0, 0, 128, 128));
    // The icon is already in a tree, so this move animates implicitly. The first check comes 0.25
    // s later, when such a move has arrived; an earlier one would see the icon still on its way.
    icon->setPosition(QPointF(100, 100));
    icon->addAnimation(rotation(QStringLiteral("transform.scale"), {1.0, 2.0}, 0.5), QStringLiteral("swell"));

    // Half of 0.5 s gives a scale of 1.5: 128 grows to 192, and 100 - 96 puts the edge at 4. At
    // the full 0.5 s the size is 256 and the edge 100 - 128 = -28.
    clock.advance(0.25);
    EXPECT_EQ(icon->convertRectTo(icon->bounds(), parent.get(), LayerTree::Presentation), QRectF(4, 4, 192, 192));
    clock.advance(0.25);
    EXPECT_EQ(icon->convertRectTo(icon->bounds(), parent.get(), LayerTree::Presentation), QRectF(-28, -28, 256, 256))
        << "twice the size, the centre where it was";
    EXPECT_EQ(icon->frame(), QRectF(36, 36, 128, 128)) << "the model value never changes";
}

TEST(LayerPresentation, AnimationUnderTheSameKeyReplacesTheEarlierOne)
{
    FakeClock clock;
    auto layer = Layer::create();
    layer->addAnimation(rotation(QStringLiteral("transform.rotation.z"), {0.0, 1.0}, 1.0), QStringLiteral("turn"));
    // Both values are 2, so the angle is the same at every moment and cannot come from the first
    // animation, which starts at 0.
    layer->addAnimation(rotation(QStringLiteral("transform.rotation.z"), {2.0, 2.0}, 1.0), QStringLiteral("turn"));
    EXPECT_EQ(layer->animationKeys(), QStringList{QStringLiteral("turn")});
    QMatrix4x4 expected;
    expected.rotate(float(2.0 * 180.0 / M_PI), 0, 0, 1);
    expectMatrixNear(layer->presentationValues(clock.now).transform, expected);

    layer->removeAnimationForKey(QStringLiteral("turn"));
    EXPECT_TRUE(layer->presentationValues(clock.now).transform.isIdentity());
}

TEST(LayerPresentation, AnimationRemovedOnCompletionGoesAfterItsEnd)
{
    FakeClock clock;
    auto layer = Layer::create();
    KeyframeAnimation jiggle = rotation(QStringLiteral("transform.rotation.z"), {0.0, 0.5, 0.0}, 0.25);
    jiggle.removedOnCompletion = true;
    layer->addAnimation(jiggle, QStringLiteral("jiggle"));
    EXPECT_FALSE(layer->presentationValues(clock.now + 0.125).transform.isIdentity());
    EXPECT_TRUE(layer->presentationValues(clock.now + 0.25).transform.isIdentity());
    // The end time itself counts as finished: 0.25 s after the start the animation is dropped, not
    // only later.
    layer->removeFinishedAnimations(clock.now + 0.25);
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    EXPECT_EQ(layer->subtreeAnimationCount(), 0);
}

TEST(LayerPresentation, PositionChangesAnimateImplicitlyUnlessActionsAreOff)
{
    FakeClock clock;
    auto parent = Layer::create();
    auto marker = Layer::create();
    parent->addSublayer(marker);

    marker->setPosition(QPointF(100, 0));
    EXPECT_EQ(marker->position(), QPointF(100, 0));
    const QPointF early = marker->presentationValues(clock.now + 0.05).position;
    EXPECT_GT(early.x(), 0.0);
    EXPECT_LT(early.x(), 100.0);
    EXPECT_EQ(marker->presentationValues(clock.now + 0.25).position, QPointF(100, 0));

    // Lets the first implicit move run out, so that the next check sees only the second change.
    clock.advance(1.0);
    {
        LayerTransaction::Scope noActions(true);
        marker->setPosition(QPointF(300, 0));
    }
    EXPECT_EQ(marker->presentationValues(clock.now).position, QPointF(300, 0));

    // A layer outside any tree has nothing to animate from.
    auto loose = Layer::create();
    loose->setPosition(QPointF(5, 5));
    EXPECT_EQ(loose->animationCount(), 0);
}

TEST(LayerPresentation, UnknownKeyPathIsRefused)
{
    auto layer = Layer::create();
    KeyframeAnimation animation;
    animation.keyPath = QStringLiteral("bounds.size.frobnicate");
    animation.values = {1.0, 2.0};
    EXPECT_FALSE(layer->addAnimation(animation, QStringLiteral("x")));
    EXPECT_EQ(layer->animationCount(), 0);
}

TEST(LayerPresentation, AnimationCountsAndEndTimesReachTheTop)
{
    FakeClock clock;
    auto top = Layer::create();
    auto middle = Layer::create();
    auto leaf = Layer::create();
    top->addSublayer(middle);
    middle->addSublayer(leaf);
    leaf->addAnimation(rotation(QStringLiteral("transform.rotation.z"), {0.0, 1.0}, 3.0), QStringLiteral("a"));
    EXPECT_EQ(top->subtreeAnimationCount(), 1);
    // The end is a time on the clock, not a duration, and it passes through middle, which has no
    // animation itself.
    EXPECT_DOUBLE_EQ(top->latestAnimationEnd(), clock.now + 3.0);
    middle->removeFromSuperlayer();
    EXPECT_EQ(top->subtreeAnimationCount(), 0);
    EXPECT_EQ(middle->subtreeAnimationCount(), 1);
}

TEST(LayerPresentation, StoppingALongAnimationShortLowersTheLatestEnd)
{
    FakeClock clock;
    auto top = Layer::create();
    auto body = Layer::create();
    auto other = Layer::create();
    top->addSublayer(body);
    top->addSublayer(other);
    body->addAnimation(rotation(QStringLiteral("transform.rotation.y"), {0.0, 100.0}, 300.0), QStringLiteral("spin"));
    other->addAnimation(rotation(QStringLiteral("transform.rotation.z"), {0.0, 1.0}, 2.0), QStringLiteral("jiggle"));
    EXPECT_DOUBLE_EQ(top->latestAnimationEnd(), clock.now + 300.0);
    // The jiggle began 1 s ago and lasts 2 s, so it ends at now + 1.
    clock.advance(1.0);
    // A stop replaces the spin by a still animation that ends at once.
    body->addAnimation(rotation(QStringLiteral("transform.rotation.y"), {0.5, 0.5}, 0.0), QStringLiteral("spin"));
    EXPECT_DOUBLE_EQ(top->latestAnimationEnd(), clock.now + 1.0) << "the jiggle is what still runs";
    // The still spin remains attached with its end at the moment it was added. Only when its layer
    // leaves the tree does the latest end fall to 0, the value for no animations.
    other->removeAllAnimations();
    EXPECT_DOUBLE_EQ(top->latestAnimationEnd(), clock.now);
    body->removeFromSuperlayer();
    EXPECT_DOUBLE_EQ(top->latestAnimationEnd(), 0.0);
}

} // namespace
