#pragma once

// A keyframe animation of one property of a layer: values at evenly spaced key times over a
// duration, each segment between neighbouring values paced by its own timing function. Values
// are numbers (double) or points (QPointF). Animated key paths: "position", "opacity",
// "zPosition", "transform.rotation.x|y|z" / "sublayerTransform.rotation.x|y|z" (an angle in
// radians, turning the model matrix about that axis before it applies) and "transform.scale" (a
// factor scaling the model matrix in x and y, so a layer grows about its anchor point).
//
// Outside its active time an animation shows nothing, except that fill mode Forwards holds the
// last value after the end as long as the animation stays installed; an animation that is removed
// on completion leaves its layer at the first look after its end.

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// A cubic Bezier from (0, 0) to (1, 1) mapping elapsed time to progress.
class TimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

    TimingFunction() = default; // linear
    explicit TimingFunction(Name name);
    TimingFunction(double x1, double y1, double x2, double y2);

    // Progress at elapsed fraction t in 0..1.
    double valueAt(double t) const;
    bool operator==(const TimingFunction& other) const = default;

private:
    double m_x1 = 0.0, m_y1 = 0.0, m_x2 = 1.0, m_y2 = 1.0;
};

struct KeyframeAnimation {
    enum class CalculationMode { Linear, Discrete };
    enum class FillMode { Removed, Forwards };

    QString keyPath;
    QList<QVariant> values;
    // One per segment (values - 1), or a single function for every segment, or none (linear).
    std::vector<TimingFunction> timingFunctions;
    double duration = 0.25;
    double beginTime = 0.0; // clock seconds; 0 means "when added to a layer"
    CalculationMode calculationMode = CalculationMode::Linear;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;

    double endTime() const { return beginTime + duration; }
    bool isFinished(double now) const { return now >= endTime(); }

    // The animated value at clock time now, or nothing when the animation shows nothing then.
    std::optional<QVariant> valueAt(double now) const;

    static bool isAnimatableKeyPath(const QString& keyPath);
};
