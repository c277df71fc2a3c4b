/*
 * These tests drive the wheel controller's movement against a hand-advanced clock: eased spins,
 * fast moves, constant-speed cruises, scrubbing and a sudden stop. A request installs a keyframe
 * animation on the body layer while the layer's model transform stays put, so where the wheel is
 * can only be read for a given moment, through centralDocPositionNOW or the presented transform.
 * Nothing moves until a test advances wheel.clock, so the order of request, advance and reading
 * decides what is measured. The target marker is separate state that jumps to the destination as
 * soon as a move is accepted.
 */
#include "WheelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The angle comes back wrapped to the range -pi to pi, so it can be compared directly with an
// expected value only for less than half a turn from 0.
double rotationAt(const ZBCAController& controller, double now)
{
    // The spin turns the model sublayer transform about y; undo the model part to read the angle.
    const QMatrix4x4 presented = controller.bodyLayer()->presentationValues(now).sublayerTransform;
    // The presented matrix is the model matrix times the turn, so the inverse has to multiply from
    // the left; on the other side it would not cancel.
    const QMatrix4x4 turn = controller.partialSublayerTransform().inverted() * presented;
    // For a turn about y, element (0, 2) is the sine and (0, 0) the cosine, and atan2 keeps the
    // sign and quadrant that a plain arccosine would lose.
    return std::atan2(double(turn(0, 2)), double(turn(0, 0)));
}

// 2 rows of 30 columns (60 slots), a list of 1441 results: a scroller pixel per result.
struct Motion : WheelFixture {
    Motion() { load(0, 181, 1441); }
};

TEST(WheelMotion, SpinReadsBackTheInterpolatedKeyframesMidway)
{
    Motion wheel;
    wheel.controller->updateCentralDoc(16, false);
    const KeyframeAnimation* spin = wheel.controller->bodyLayer()->animationForKey(QStringLiteral("spinAnimation"));
    ASSERT_NE(spin, nullptr);
    EXPECT_DOUBLE_EQ(spin->duration, 2.0) << "16 results: 16^0.25 seconds";
    // Ten steps need eleven keyframes, since both the start and the end position are stored.
    ASSERT_EQ(spin->values.size(), 11) << "16 / 60 / 0.05 = 5.3 steps, raised to 10";
    EXPECT_FALSE(spin->removedOnCompletion);
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 16.0, 1e-9) << "the target marker moves at once";

    // 0.3 s is 1.5 steps in: half-way between keyframes 1 and 2 of the sine ease-out.
    wheel.clock.advance(0.3);
    // p1 is about 2.503 and p2 about 4.944, so the expected position is about 3.724 results and
    // the expected angle about -0.39 radians.
    const double p1 = 16 * std::sin(M_PI / 2 * 1 / 10);
    const double p2 = 16 * std::sin(M_PI / 2 * 2 / 10);
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), (p1 + p2) / 2, 1e-6);
    EXPECT_NEAR(rotationAt(*wheel.controller, wheel.clock.now), -2 * M_PI * (p1 + p2) / 2 / 60, 1e-5)
        << "the wheel and the scroller move in step";

    // This runs far past the 2 second spin. The finished animation is still attached, which is
    // what holds the wheel at 16 although the model transform was not changed.
    wheel.clock.advance(5.0);
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), 16.0, 1e-9) << "held at the end";
    EXPECT_TRUE(wheel.controller->bodyLayer()->sublayerTransform() == wheel.controller->partialSublayerTransform())
        << "the model never turns";
}

TEST(WheelMotion, SpinDurationAndStepsFollowTheDistance)
{
    // The duration is the fourth root of the distance, a tenth of that when fast, and the steps
    // are distance / 60 / 0.05 cut to a whole number with a floor of 10. For 1000 that is 333.3,
    // so 333; for 1440 it is exactly 480.
    struct Case {
        double target;
        bool fast;
        double duration;
        int steps;
    } cases[] = {
        {1, false, 1.0, 10}, {16, true, 0.2, 10}, {1000, false, std::pow(1000.0, 0.25), 333},
        {1440, true, 0.1 * std::pow(1440.0, 0.25), 480},
    };
    for (const Case& c : cases) {
        // A fresh wheel rests on 0, so in each case the distance equals the target.
        Motion wheel;
        QList<double> positions;
        const auto spin = wheel.controller->wheelAnimation(c.target, positions, c.fast);
        ASSERT_TRUE(spin) << c.target;
        EXPECT_NEAR(spin->duration, c.duration, 1e-9) << c.target;
        EXPECT_EQ(positions.size(), c.steps + 1) << c.target;
        EXPECT_NEAR(positions.last(), c.target, 1e-9);
    }
    // Huge lists cap the steps at 1000 (3000 results give exactly 1000, 6000 would give 2000).
    WheelFixture big;
    big.load(0, 181, 10000);
    QList<double> positions;
    ASSERT_TRUE(big.controller->wheelAnimation(3000, positions, false));
    EXPECT_EQ(positions.size(), 1001);
    // The same list is passed in again and must come back with 1001 entries, so a call replaces
    // its contents and does not append to them.
    ASSERT_TRUE(big.controller->wheelAnimation(6000, positions, false));
    EXPECT_EQ(positions.size(), 1001);
}

TEST(WheelMotion, TargetsClampToTheListAndTinyMovesDoNothing)
{
    Motion wheel;
    // The last valid position is the total minus one, 1440. Ten seconds is well beyond any fast
    // spin on this list, which lasts at most about 0.62 s.
    wheel.controller->updateCentralDoc(5000, true);
    wheel.clock.advance(10);
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), 1440.0, 1e-9);
    wheel.controller->updateCentralDoc(-3, true);
    wheel.clock.advance(10);
    EXPECT_EQ(wheel.controller->centralDocPositionNOW(), 0.0);

    const double target = wheel.controller->currentTargetDoc();
    wheel.controller->updateCentralDoc(0.0005, false);
    EXPECT_EQ(wheel.controller->currentTargetDoc(), target) << "not even the target marker moves";

    WheelFixture single;
    single.load(0, 1, 1);
    single.controller->updateCentralDoc(10, false);
    EXPECT_EQ(single.controller->bodyLayer()->animationForKey(QStringLiteral("spinAnimation")), nullptr)
        << "one result: nowhere to go";
    EXPECT_EQ(single.controller->centralDocPositionNOW(), 0.0);
}

TEST(WheelMotion, StopKeepsTheDrawnPositionAndMovesTheTargetThere)
{
    Motion wheel;
    wheel.controller->updateCentralDoc(600, false);
    // A spin over 600 results lasts about 4.95 s, so 1.7 s catches it in full motion.
    wheel.clock.advance(1.7);
    const double drawn = wheel.controller->centralDocPositionNOW();
    const double angle = rotationAt(*wheel.controller, wheel.clock.now);
    wheel.controller->stopAnimationsDeadInTracks();
    EXPECT_DOUBLE_EQ(wheel.controller->centralDocPositionNOW(), drawn);
    EXPECT_NEAR(rotationAt(*wheel.controller, wheel.clock.now), angle, 1e-6);
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), drawn, 1e-9);
    wheel.clock.advance(100);
    EXPECT_DOUBLE_EQ(wheel.controller->centralDocPositionNOW(), drawn) << "and holds it";
    // The spin's key must be gone as well: a leftover spin would go on moving the wheel during the
    // 100 seconds above.
    EXPECT_EQ(wheel.controller->bodyLayer()->animationKeys(), QStringList{QStringLiteral("instantWheelAnimationKey")});

    // A new spin starts from the frozen place without a jump.
    wheel.controller->updateCentralDoc(0, false);
    // The clock has not moved since the request, so this reads the new spin's first keyframe.
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), drawn, 1e-9);
}

TEST(WheelMotion, CruiseRunsAtConstantSpeedToTheEndOfTheList)
{
    WheelFixture wheel;
    wheel.load(0, 181, 1000);
    QList<double> positions;
    const auto cruise = wheel.controller->cruiseAnimation(positions, 10, 300);
    ASSERT_TRUE(cruise);
    EXPECT_NEAR(cruise->duration, 99.9, 1e-9) << "999 results at 10 a second";
    // One step per twentieth of a turn of 60 slots, computed from the distance.
    const int steps = int(std::abs(999.0 / 60.0 / 0.05));
    EXPECT_EQ(positions.size(), steps + 1);
    EXPECT_NEAR(positions.last(), 999.0, 1e-9);
    // Equal spacing, about 3 results a step, is what makes the speed constant; a spin's steps
    // shrink towards its end.
    EXPECT_NEAR(positions[1] - positions[0], 999.0 / steps, 1e-9);

    wheel.controller->cruise(10, 300);
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 999.0, 1e-9);
    wheel.clock.advance(cruise->duration / 2);
    EXPECT_NEAR(wheel.controller->centralDocPositionNOW(), 499.5, 1e-6);

    EXPECT_FALSE(wheel.controller->cruiseAnimation(positions, 0, 300)) << "rate 0 goes nowhere";
    // The wheel now stands at 499.5, halfway through the cruise started above, so the way back at
    // 5 a second takes 99.9 s.
    const auto back = wheel.controller->cruiseAnimation(positions, -5, 300);
    ASSERT_TRUE(back);
    EXPECT_NEAR(positions.last(), 0.0, 1e-9) << "a negative rate heads for the first result";
    EXPECT_NEAR(back->duration, 499.5 / 5, 1e-6);

    // At 1 result a second for 0.1 s the distance is tiny, so the step count comes from the floor,
    // which is 15 for a cruise against 10 for a spin.
    const auto shortCruise = wheel.controller->cruiseAnimation(positions, 1, 0);
    ASSERT_TRUE(shortCruise) << "no duration counts as 0.1 s";
    EXPECT_EQ(positions.size(), 16) << "at least 15 steps";
}

TEST(WheelMotion, ScrubAndSpinRate)
{
    Motion wheel;
    // Only x matters: with 1441 results over 1440 pixels, x is the result number, and the
    // differing y values change nothing.
    wheel.controller->updateCentralDocFromMouse(QPointF(1440, 250));
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 1440.0, 1e-9) << "the right edge is the last result";
    wheel.controller->updateCentralDocFromMouse(QPointF(720, 10));
    EXPECT_NEAR(wheel.controller->currentTargetDoc(), 720.0, 1e-9);

    Motion rate;
    // The rate is measured from the position noted by the last slot pass, so this pass sets the
    // starting point. The 2 seconds that follow cover 8 results, giving 4 a second, or 2 columns a
    // second with 2 rows.
    rate.controller->updateImages(false, false);
    EXPECT_EQ(rate.controller->spinRateDocsPerSecond(), 0.0) << "no time since the pass";
    rate.controller->cruise(4, 300);
    rate.clock.advance(2.0);
    EXPECT_NEAR(rate.controller->spinRateDocsPerSecond(), 4.0, 1e-6);
    EXPECT_NEAR(rate.controller->spinRateColumsPerSecond(), 2.0, 1e-6);
}

} // namespace
