#pragma once

// What the request tests share: a client that records what it hears and on which thread, a clock
// the tests move by hand, and a transport the tests answer by hand.

#include "requests/ZBQueueRequest.h"
#include "requests/ZBRequestQueue.h"

#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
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

// A queue may outlive the test that made it (its clients hold it), and its worker goes on asking
// the time: the clock's time is shared with every function handed out.
class FakeClock {
public:
    double now() const { return _now->load(); }
    void set(double seconds) { _now->store(seconds); }
    std::function<double()> function()
    {
        return [now = _now] { return now->load(); };
    }

private:
    std::shared_ptr<std::atomic<double>> _now = std::make_shared<std::atomic<double>>(1000.0);
};

// A transport that launches into a list and answers only when the test says so.
class ManualTransport final : public ZBRequestQueue {
public:
    static std::shared_ptr<ManualTransport> make(FakeClock& clock, int maxOut = 1)
    {
        std::shared_ptr<ManualTransport> queue(new ManualTransport(maxOut));
        queue->setClockForTesting(clock.function());
        queue->init();
        return queue;
    }
    ~ManualTransport() override { stopWorker(); }

    std::atomic<bool> reachable{true};
    // hold is called once, by the next launch pass on its way to a launch (after it decided to go on).
    void holdNextPass(std::function<void()> hold)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _hold = std::move(hold);
    }

    std::vector<ZBQueueRequestRef> launched() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _launched;
    }
    QStringList launchedURLs() const
    {
        QStringList urls;
        for (const ZBQueueRequestRef& request : launched())
            urls << request->url();
        return urls;
    }
    ZBQueueRequestRef launchedFor(const QString& url) const
    {
        for (const ZBQueueRequestRef& request : launched()) {
            if (request->url() == url)
                return request;
        }
        return nullptr;
    }
    ZBQueueRequestRef lastLaunched() const
    {
        const auto all = launched();
        return all.empty() ? nullptr : all.back();
    }

    // Returns once every launch pass queued on the worker before it has run.
    void drain()
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        ASSERT_TRUE(performOnWorker([&done] { done.set_value(); }));
        ran.wait();
    }
    // False once the queue has been shut down (it takes no more work for its worker).
    bool takesWork() const
    {
        return performOnWorker([] {});
    }
    void pass()
    {
        keepAlive();
        drain();
    }
    void answer(const ZBQueueRequestRef& request, const QByteArray& data)
    {
        request->setData(data);
        didFinishLoading(*request->conn());
    }

protected:
    void launchRequest(const ZBQueueRequestRef& request) override
    {
        const std::lock_guard<std::mutex> guard(_lock);
        setConn(request, _nextConn++);
        _launched.push_back(request);
    }
    int maxRequestsOut() const override { return _maxOut; }
    QString baseURL() const override
    {
        std::function<void()> hold;
        {
            const std::lock_guard<std::mutex> guard(_lock);
            hold = std::exchange(_hold, nullptr);
        }
        if (hold)
            hold();
        return reachable.load() ? QStringLiteral("/vq/") : QString();
    }

private:
    explicit ManualTransport(int maxOut) : _maxOut(maxOut) {}

    const int _maxOut;
    mutable std::mutex _lock;
    std::vector<ZBQueueRequestRef> _launched;
    ZBConnectionId _nextConn = 100;
    mutable std::function<void()> _hold;   // taken by the const baseURL
};

} // namespace RequestTest
