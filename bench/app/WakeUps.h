#pragma once

// How often a process wakes while it looks idle: the timer events its main thread delivers and
// all the events it delivers (counted by an event filter on the application, which sees the main
// thread's objects), and the voluntary context switches of the main thread and of all threads
// (each one a sleep ended by something), read from /proc.
//
// Main thread.

#include <QObject>

struct WakeCounts {
    long timerEvents = 0;
    long events = 0;
    long mainThreadSwitches = 0;
    long processSwitches = 0;   // of the threads alive when read
};

class WakeUps : public QObject {
public:
    WakeUps();
    // The counts so far; subtract two readings for a span.
    WakeCounts read() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    long _timerEvents = 0;
    long _events = 0;
};

WakeCounts operator-(const WakeCounts& later, const WakeCounts& earlier);
