#pragma once

// What the request tests share: a client that records what it hears and on which thread, and a
// clock the tests move by hand.

#include "requests/ZBQueueRequest.h"

#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <mutex>
#include <vector>

namespace RequestTest {

// What a client heard, taken when it heard it. The request is only named, not held: it holds
// its clients, so holding it here would keep both alive past the test.
struct Heard {
    bool succeeded = false;
    const ZBQueueRequest* request = nullptr;
    QByteArray data;
    QString error;
    QThread* thread = nullptr;
};

class Recorder : public ZBRequestQueueClient {
public:
    void requestSucceeded(const ZBQueueRequestRef& request) override { record(true, request); }
    void requestFailed(const ZBQueueRequestRef& request) override { record(false, request); }

    std::vector<Heard> heard() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _heard;
    }
    size_t count() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _heard.size();
    }
    // Waits, running the calling thread's events, until the client has heard n replies.
    bool waitForCount(size_t n) const
    {
        return QTest::qWaitFor([&] { return count() >= n; }, 20000);
    }

private:
    void record(bool succeeded, const ZBQueueRequestRef& request)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _heard.push_back({succeeded, request.get(), request->data(), request->error(), QThread::currentThread()});
    }

    mutable std::mutex _lock;
    std::vector<Heard> _heard;
};

class FakeClock {
public:
    double now() const { return _now.load(); }
    void set(double seconds) { _now.store(seconds); }
    std::function<double()> function()
    {
        return [this] { return now(); };
    }

private:
    std::atomic<double> _now{1000.0};
};

} // namespace RequestTest
