/*
 * Implements the one-shot timer on a QTimer and passes its timeout on through fire().
 */
#include "sections/VKOneShotTimer.h"

#include <QTimer>

#include <cmath>

namespace {

class PreciseOneShotTimer : public VKOneShotTimer {
public:
    PreciseOneShotTimer()
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { fire(); });
    }
    // Seconds are rounded to whole milliseconds, so 0.25 becomes 250. Starting a running QTimer
    // restarts it, which moves the firing.
    void start(double seconds) override { timer.start(int(std::lround(seconds * 1000.0))); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
};

} // namespace

std::unique_ptr<VKOneShotTimer> makePreciseOneShotTimer()
{
    return std::make_unique<PreciseOneShotTimer>();
}
