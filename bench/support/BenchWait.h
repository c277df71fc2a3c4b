#pragma once

// Waiting on the main thread for work other threads do, with the main thread's events running
// meanwhile (the server's start-up posts work to it).

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

// Polls done every 5 ms until it holds (true) or seconds have passed (false).
inline bool waitUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}
