#pragma once

// A one-shot timer whose firing can be moved while it runs: the text search's typing delay. The
// timer is an interface so tests drive it by a clock of their own; makePreciseOneShotTimer gives
// the real one. Owned by the object it serves; fires on the thread it was made on (the main thread).

#include <functional>
#include <memory>

class VKOneShotTimer {
public:
    using Fired = std::function<void()>;
    virtual ~VKOneShotTimer() = default;

    // Fires once, seconds from now; a running timer is moved to fire then instead.
    virtual void start(double seconds) = 0;
    virtual void stop() = 0;
    // Running: started and not yet fired or stopped.
    virtual bool isActive() const = 0;

    // Called when the timer fires, after it stopped running.
    void setFired(Fired fired) { firedValue = std::move(fired); }

protected:
    void fire()
    {
        if (firedValue)
            firedValue();
    }

private:
    Fired firedValue;
};

// A QTimer at millisecond precision.
std::unique_ptr<VKOneShotTimer> makePreciseOneShotTimer();
