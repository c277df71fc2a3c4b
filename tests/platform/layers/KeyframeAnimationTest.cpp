/*
 * Samples keyframe animations at chosen moments and compares the values with ones worked out by
 * hand. Most tests start from one helper that fixes the begin time at 10 s, then change the
 * timing, mode or fill and ask for values at absolute times. No clock runs, so each result depends
 * on the animation's fields and the time passed in alone.
 */
#include "platform/layers/KeyframeAnimation.h"

#include <gtest/gtest.h>

namespace {

KeyframeAnimation numbers(QList<QVariant> values, double duration = 4.0)
{
    KeyframeAnimation animation;
    animation.keyPath = QStringLiteral("opacity");
    animation.values = std::move(values);
    animation.duration = duration;
    // A begin time other than zero shows up any mix-up between absolute and elapsed time.
    animation.beginTime = 10.0;
    return animation;
}

TEST(KeyframeAnimation, EvenlyTimedValuesInterpolateWithinTheirSegment)
{
    // Five values make four segments of 1 s each. At 13.5 the last one is half done, 30 - 40 * 0.5
    // = 10; at 13.999 it gives 30 - 40 * 0.999 = -9.96.
    const KeyframeAnimation animation = numbers({0.0, 10.0, 30.0, 30.0, -10.0});
    struct Case {
        double time;
        double expected;
    } cases[] = {
        {10.0, 0.0}, {10.5, 5.0}, {11.0, 10.0}, {11.5, 20.0}, {12.5, 30.0}, {13.5, 10.0}, {13.999, -9.96},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(animation.valueAt(c.time)->toDouble(), c.expected, 1e-9) << "at " << c.time;
}

TEST(KeyframeAnimation, EachSegmentUsesItsOwnTimingFunction)
{
    KeyframeAnimation animation = numbers({0.0, 1.0, 2.0}, 2.0);
    // One function per segment: three values over 2 s give two segments of 1 s.
    animation.timingFunctions = {TimingFunction(TimingFunction::Name::EaseOut), TimingFunction()};
    // Ease-out is ahead of linear half-way through its segment; the second segment is linear.
    EXPECT_GT(animation.valueAt(10.5)->toDouble(), 0.6);
    EXPECT_NEAR(animation.valueAt(11.5)->toDouble(), 1.5, 1e-9);
    // Ease-in lags behind: the same segment with ease-in is below linear.
    animation.timingFunctions = {TimingFunction(TimingFunction::Name::EaseIn)};
    EXPECT_LT(animation.valueAt(10.5)->toDouble(), 0.4);
    // One function now serves two segments. A linear second segment would give 1.5 here, so a
    // value below 1.4 shows that it eases in too.
    EXPECT_LT(animation.valueAt(11.5)->toDouble(), 1.4);
}

TEST(KeyframeAnimation, TimingFunctionsRunFromZeroToOne)
{
    for (auto name : {TimingFunction::Name::Linear, TimingFunction::Name::EaseIn, TimingFunction::Name::EaseOut,
                      TimingFunction::Name::EaseInEaseOut, TimingFunction::Name::Default}) {
        const TimingFunction function(name);
        EXPECT_NEAR(function.valueAt(0.0), 0.0, 1e-6);
        EXPECT_NEAR(function.valueAt(1.0), 1.0, 1e-6);
        double previous = 0.0;
        for (int i = 1; i <= 20; ++i) {
            const double value = function.valueAt(i / 20.0);
            // The curve must not fall between steps; the small slack allows for rounding.
            EXPECT_GE(value, previous - 1e-9);
            previous = value;
        }
    }
    EXPECT_NEAR(TimingFunction(TimingFunction::Name::EaseInEaseOut).valueAt(0.5), 0.5, 1e-6);
}

TEST(KeyframeAnimation, DiscreteModeHoldsEachValueForAnEqualShare)
{
    KeyframeAnimation animation = numbers({1.0, 2.0, 3.0, 4.0});
    // Each of the four values gets 1 s of the 4 s, whereas interpolation would divide the time
    // into three segments.
    animation.calculationMode = KeyframeAnimation::CalculationMode::Discrete;
    EXPECT_EQ(animation.valueAt(10.0)->toDouble(), 1.0);
    EXPECT_EQ(animation.valueAt(10.99)->toDouble(), 1.0);
    EXPECT_EQ(animation.valueAt(11.0)->toDouble(), 2.0);
    EXPECT_EQ(animation.valueAt(13.5)->toDouble(), 4.0);
}

TEST(KeyframeAnimation, FillModeDecidesWhatShowsOutsideTheActiveTime)
{
    KeyframeAnimation animation = numbers({1.0, 5.0});
    EXPECT_FALSE(animation.valueAt(9.0)) << "before the begin time nothing shows";
    // 14.0 is the begin time plus the duration, so the end itself already counts as outside.
    EXPECT_FALSE(animation.valueAt(14.0)) << "fill mode removed shows nothing after the end";
    animation.fillMode = KeyframeAnimation::FillMode::Forwards;
    EXPECT_EQ(animation.valueAt(14.0)->toDouble(), 5.0);
    EXPECT_EQ(animation.valueAt(1e6)->toDouble(), 5.0);

    // A zero duration holds its last value at once.
    animation.duration = 0.0;
    // Forwards is still set here, and with no duration the begin time is also the end.
    EXPECT_EQ(animation.valueAt(10.0)->toDouble(), 5.0);
}

TEST(KeyframeAnimation, PointsInterpolatePerCoordinate)
{
    KeyframeAnimation animation = numbers({QPointF(0, 10), QPointF(100, -10)}, 1.0);
    animation.keyPath = QStringLiteral("position");
    // A quarter of the way, x is 100 * 0.25 = 25 and y is 10 - 20 * 0.25 = 5.
    EXPECT_EQ(animation.valueAt(10.25)->toPointF(), QPointF(25, 5));
}

} // namespace
