#pragma once

// What the client image cache tests share: a transport that answers image paths from a table of
// the test's own on the queue's worker (and can hold its answers back), an asker that records what
// it is told and where, a cache over the abstract base whose decoding can be held, and PNG bytes.

#include "clientimages/ZBClientImageCache.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QThread>
#include <QtTest/QTest>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace ClientImagesTest {

inline QByteArray pngBytes(QSize size = QSize(4, 3), QColor colour = Qt::red)
{
    return VoskTest::solidPngBytes(size, colour);
}

// Runs the calling thread's events until pred holds, without sleeping between looks; pred's answer.
template <typename Pred>
bool spinUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

class ImageServerStub final : public ZBRequestQueue {
public:
    static std::shared_ptr<ImageServerStub> make()
    {
        std::shared_ptr<ImageServerStub> stub(new ImageServerStub);
        stub->_self = stub;
        stub->init();
        return stub;
    }
    ~ImageServerStub() override { stopWorker(); }

    // Returns once every call queued on the worker before it has run: the answers under way are
    // handed over, so the test, not the worker, lets the last hold of the queue go.
    void drain()
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        if (performOnWorker([&done] { done.set_value(); }))
            ran.wait();
    }

    // The bytes for url; any other url gets a small red PNG.
    void setAnswer(const QString& url, const QByteArray& bytes)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _answers.insert(url, bytes);
    }
    // Requests launched from now on wait until release().
    void hold()
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _holding = true;
    }
    void release()
    {
        std::vector<ZBQueueRequestRef> held;
        {
            const std::lock_guard<std::mutex> guard(_lock);
            _holding = false;
            held.swap(_held);
        }
        for (const ZBQueueRequestRef& request : held)
            answer(request);
    }
    // The urls launched, in order.
    QStringList launched() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _launched;
    }
    // Waits until n requests have ended with their clients called; false after the timeout.
    bool waitForAnswered(int n) const
    {
        std::unique_lock<std::mutex> lock(_lock);
        return _answeredChanged.wait_for(lock, std::chrono::seconds(20), [&] { return _answered >= n; });
    }
    int answered() const
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _answered;
    }

protected:
    QString baseURL() const override { return QStringLiteral("/vq/"); }

    void launchRequest(const ZBQueueRequestRef& request) override
    {
        {
            const std::lock_guard<std::mutex> guard(_lock);
            setConn(request, _nextConn++);
            _launched.append(request->url());
            if (_holding) {
                _held.push_back(request);
                return;
            }
        }
        answer(request);
    }

private:
    ImageServerStub() = default;

    void answer(const ZBQueueRequestRef& request)
    {
        {
            const std::lock_guard<std::mutex> guard(_lock);
            request->setData(_answers.value(request->url(), _defaultAnswer));
        }
        const ZBConnectionId conn = *request->conn();
        // A client may let the last hold of the queue go inside the end's callbacks: the queue is
        // kept until the call is done with it.
        performOnWorker([this, conn, self = _self] {
            const std::shared_ptr<ImageServerStub> kept = self.lock();
            if (!kept)
                return;
            didFinishLoading(conn);
            const std::lock_guard<std::mutex> guard(_lock);
            ++_answered;
            _answeredChanged.notify_all();
        });
    }

    std::weak_ptr<ImageServerStub> _self;
    mutable std::mutex _lock;
    mutable std::condition_variable _answeredChanged;
    QHash<QString, QByteArray> _answers;
    const QByteArray _defaultAnswer = pngBytes();
    bool _holding = false;
    std::vector<ZBQueueRequestRef> _held;
    QStringList _launched;
    ZBConnectionId _nextConn = 0;
    int _answered = 0;
};

// Told on the main thread only, so read there without a lock.
class RecordingAsker : public ZBImageCacheClient {
public:
    explicit RecordingAsker(std::shared_ptr<ZBClientImageCache> cache = nullptr)
        : _cache(std::move(cache))
    {
    }
    void imageLoaded(const QString& fullImagePath) override
    {
        told.append(fullImagePath);
        toldOffMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        // What an asker does next: takes the image from the cache, whose lock must be free.
        if (_cache)
            imagesTaken.append(_cache->imageForCompleteURLIfReady(fullImagePath));
    }
    QStringList told;
    QList<QImage> imagesTaken;
    bool toldOffMainThread = false;

private:
    std::shared_ptr<ZBClientImageCache> _cache;
};

// The abstract cache with the file-type placeholders on, a small blue document placeholder, and a
// decoding the test can hold at its start.
class GatedImageCache final : public ZBClientImageCache {
public:
    static std::shared_ptr<GatedImageCache> make(std::shared_ptr<ZBRequestQueue> server)
    {
        return std::shared_ptr<GatedImageCache>(new GatedImageCache(std::move(server)));
    }

    QImage genericDocumentImage() const override { return placeholder; }

    void closeGate()
    {
        const std::lock_guard<std::mutex> guard(_gateLock);
        _gateOpen = false;
    }
    void openGate()
    {
        const std::lock_guard<std::mutex> guard(_gateLock);
        _gateOpen = true;
        _gateChanged.notify_all();
    }
    // Whether a decoding is waiting at the closed gate.
    bool decodingHeld() const
    {
        const std::lock_guard<std::mutex> guard(_gateLock);
        return _waiting > 0;
    }

    const QImage placeholder = [] {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }();

protected:
    QImage imageFromData(const QByteArray& data) const override
    {
        {
            std::unique_lock<std::mutex> lock(_gateLock);
            ++_waiting;
            // Bounded, so that a cache that decoded under its lock fails the test instead of hanging it.
            _gateChanged.wait_for(lock, std::chrono::seconds(5), [this] { return _gateOpen; });
            --_waiting;
        }
        return QImage::fromData(data);
    }

private:
    explicit GatedImageCache(std::shared_ptr<ZBRequestQueue> server)
        : ZBClientImageCache(std::move(server))
    {
    }

    mutable std::mutex _gateLock;
    mutable std::condition_variable _gateChanged;
    bool _gateOpen = true;
    mutable int _waiting = 0;
};

} // namespace ClientImagesTest
