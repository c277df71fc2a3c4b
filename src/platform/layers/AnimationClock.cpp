/*
 * Reads go through one replaceable function, and while that is empty they fall back to a timer
 * started by the first such read, so the fallback scale begins near zero.
 */
#include "platform/layers/AnimationClock.h"

#include <QElapsedTimer>

namespace {

std::function<double()>& source()
{
    static std::function<double()> current;
    return current;
}

double monotonicSeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(timer.nsecsElapsed()) * 1e-9;
}

} // namespace

namespace AnimationClock {

double now()
{
    const auto& current = source();
    return current ? current() : monotonicSeconds();
}

void setSource(std::function<double()> newSource)
{
    source() = std::move(newSource);
}

} // namespace AnimationClock
