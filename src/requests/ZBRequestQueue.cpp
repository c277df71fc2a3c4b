#include "requests/ZBRequestQueue.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/ThreadContext.h"
#include "platform/threads/WorkerThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kKeepAliveMilliseconds = 1000;
// Below this score (priority plus the seconds since the last submission, which are negative) an
// optional request counts as stale.
constexpr double kStaleScore = -1.5;

std::mutex sClientSupportPathLock;
QString sClientSupportPath;

void logFailure(const ZBQueueRequest& request)
{
    const QString url = request.fullURL().isEmpty() ? request.url() : request.fullURL();
    qWarning("Connection failed! Error - %s %s", qUtf8Printable(request.error()), qUtf8Printable(url));
}

// The queues whose launch pass the current thread is in, innermost last (a launch can call a
// client back, which can submit to this queue or another).
class LaunchPassMark {
public:
    explicit LaunchPassMark(const ZBRequestQueue* queue) { tPasses.push_back(queue); }
    ~LaunchPassMark() { tPasses.pop_back(); }
    LaunchPassMark(const LaunchPassMark&) = delete;
    LaunchPassMark& operator=(const LaunchPassMark&) = delete;

    static bool isInPass(const ZBRequestQueue* queue)
    {
        return std::find(tPasses.cbegin(), tPasses.cend(), queue) != tPasses.cend();
    }

private:
    static thread_local std::vector<const ZBRequestQueue*> tPasses;
};

thread_local std::vector<const ZBRequestQueue*> LaunchPassMark::tPasses;

bool isBusyMark(const QByteArray& data)
{
    return data.size() == 1 && data.at(0) == ZBRequestQueue::kBusyMark;
}

} // namespace

ZBRequestQueue::ZBRequestQueue()
    : _workerThread(std::make_unique<WorkerThread>(QStringLiteral("Request queue")))
    , _clock(monotonicSeconds)
{
}

ZBRequestQueue::~ZBRequestQueue()
{
    stopWorker();
}

void ZBRequestQueue::init()
{
    _keepThreadRunning.store(true);
    _workerThread->start();
    QObject* context = _workerThread->context();
    performOnThread(
        context,
        [this, context] {
            _worker = ThreadContext::current();
            auto* timer = new QTimer(context);
            QObject::connect(timer, &QTimer::timeout, [this] { manageLoad(); });
            timer->start(kKeepAliveMilliseconds);
        },
        Wait::UntilDone);
}

void ZBRequestQueue::stopWorker()
{
    _keepThreadRunning.store(false);
    if (!_workerThread)
        return;
    if (QThread::currentThread() == _workerThread->thread()) {
        // The last owner let go inside a call on the worker itself: the thread cannot be waited for
        // from within, so it is told to end, and the main thread finishes the stop once it has.
        WorkerThread* worker = _workerThread.release();
        worker->stop();
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [worker] {
                if (worker->waitUntilEnded(std::chrono::seconds(20)))
                    delete worker;
            }, Qt::QueuedConnection);
        }
        return;
    }
    _workerThread->stop();
}

void ZBRequestQueue::shutdown()
{
    _keepThreadRunning.store(false);
    // A pass of this thread's own (the caller is a client called back from it) cannot be waited
    // for, and sees the flag before it launches again.
    if (!LaunchPassMark::isInPass(this)) {
        const std::unique_lock<std::shared_mutex> waitForPasses(_launchPassLock);
    }
    if (QThread* thread = _workerThread ? _workerThread->thread() : nullptr)
        thread->quit();
}

void ZBRequestQueue::keepAlive()
{
    performOnWorker([this] { manageLoad(); });
}

bool ZBRequestQueue::performOnWorker(std::function<void()> fn) const
{
    return _worker && _keepThreadRunning.load() && _worker->post(std::move(fn));
}

QObject* ZBRequestQueue::workerContext() const
{
    return _workerThread ? _workerThread->context() : nullptr;
}

double ZBRequestQueue::now() const
{
    const std::lock_guard<std::mutex> guard(_clockLock);
    return _clock();
}

void ZBRequestQueue::setClockForTesting(std::function<double()> clock)
{
    const std::lock_guard<std::mutex> guard(_clockLock);
    _clock = clock ? std::move(clock) : std::function<double()>(monotonicSeconds);
}

QString ZBRequestQueue::clientSupportPath()
{
    const std::lock_guard<std::mutex> guard(sClientSupportPathLock);
    return sClientSupportPath;
}

void ZBRequestQueue::setClientSupportPath(const QString& path)
{
    const std::lock_guard<std::mutex> guard(sClientSupportPathLock);
    sClientSupportPath = path;
}

QString ZBRequestQueue::baseURL() const
{
    return clientSupportPath();
}

void ZBRequestQueue::launchRequest(const ZBQueueRequestRef&)
{
    qWarning("override");
}

// --- Clients -------------------------------------------------------------------------------------

void ZBRequestQueue::submitRequest(const QString& url, const ZBRequestQueueClientRef& client, double priority,
                                   bool callOnThisThread, const QVariant& object, bool discardable)
{
    if (url.isEmpty()) {
        qWarning("No url handed to submit request");
        return;
    }
    const std::shared_ptr<ThreadContext> thread = callOnThisThread ? ThreadContext::current() : nullptr;
    const double time = now();
    {
        // Both tables at once, so that a request cannot move between them while this submission
        // decides which one it joins: it would otherwise make a second record for the same URL.
        const std::lock_guard<std::mutex> inFlight(_currentConnectionsLock);
        if (const ZBQueueRequestRef running = _currentConnections.value(url)) {
            running->addClient(client, priority, time, thread, object, false);
            return;
        }
        const std::lock_guard<std::mutex> pending(_requestListLock);
        const ZBQueueRequestRef record = _requestList.findOrMake(url);
        record->addClient(client, priority, time, thread, object, discardable);
        _requestList.rank(record, time);
    }
    if (launchesOnAnyThread())
        launchPassAfterSubmission();
    else
        performOnWorker([this] { manageLoad(); });
}

void ZBRequestQueue::stopLoading(const QString& url, const ZBRequestQueueClient* client)
{
    {
        const std::lock_guard<std::mutex> guard(_requestListLock);
        const QStringList urls = url.isNull() ? _requestList.urls() : QStringList{url};
        for (const QString& each : urls) {
            const ZBQueueRequestRef record = _requestList.find(each);
            if (record && !record->removeClient(client))
                _requestList.remove(each);
        }
    }
    performOnWorker([this] { manageLoad(); });
}

bool ZBRequestQueue::isActuallyLoadingSomethingNowFor(const ZBRequestQueueClient* client) const
{
    const std::lock_guard<std::mutex> guard(_currentConnectionsLock);
    for (const ZBQueueRequestRef& record : _currentConnections) {
        if (record->hasClient(client))
            return true;
    }
    return false;
}

// --- Launching -----------------------------------------------------------------------------------

void ZBRequestQueue::manageLoad()
{
    // A launch may call a client back, which may submit again on this thread: one lock per pass
    // and thread is enough, and a second would be taken twice.
    std::shared_lock<std::shared_mutex> pass(_launchPassLock, std::defer_lock);
    if (!LaunchPassMark::isInPass(this))
        pass.lock();
    const LaunchPassMark mark(this);
    if (!_keepThreadRunning.load())
        return;
    ZBQueueRequestRef next;
    {
        const std::lock_guard<std::mutex> guard(_currentConnectionsLock);
        if (_currentConnections.size() >= maxRequestsOut() || baseURL().isEmpty())
            return;
        next = findAndRemoveTopPriorityRequest();
        if (!next)
            return;
        _currentConnections.insert(next->url(), next);
    }
    // Outside the lock: a transport that cannot launch reports the failure at once, and that
    // reaches the clients.
    launchRequest(next);
}

ZBQueueRequestRef ZBRequestQueue::findAndRemoveTopPriorityRequest()
{
    const std::lock_guard<std::mutex> guard(_requestListLock);
    return _requestList.takeMostUrgent(now(), kMaxPendingBeforeDropping, kStaleScore);
}

// --- Ends of requests ----------------------------------------------------------------------------

ZBQueueRequestRef ZBRequestQueue::requestFromConnection(ZBConnectionId conn) const
{
    const std::lock_guard<std::mutex> guard(_currentConnectionsLock);
    for (const ZBQueueRequestRef& record : _currentConnections) {
        if (record->conn() == conn)
            return record;
    }
    qWarning("connection not found in list of current connections!");
    return nullptr;
}

ZBQueueRequestRef ZBRequestQueue::takeInFlight(ZBConnectionId conn)
{
    for (auto it = _currentConnections.begin(); it != _currentConnections.end(); ++it) {
        if (it.value()->conn() == conn) {
            ZBQueueRequestRef record = it.value();
            _currentConnections.erase(it);
            return record;
        }
    }
    return nullptr;
}

void ZBRequestQueue::didReceiveData(const QByteArray& bytes, ZBConnectionId conn)
{
    if (const ZBQueueRequestRef record = requestFromConnection(conn))
        record->appendData(bytes);
}

void ZBRequestQueue::resetData(ZBConnectionId conn)
{
    if (const ZBQueueRequestRef record = requestFromConnection(conn))
        record->setData({});
}

void ZBRequestQueue::didFinishLoading(ZBConnectionId conn)
{
    if (!_keepThreadRunning.load())
        return;
    ZBQueueRequestRef record;
    bool gaveUp = false;
    {
        const std::lock_guard<std::mutex> guard(_currentConnectionsLock);
        record = takeInFlight(conn);
        if (!record)
            return;
        if (isBusyMark(record->data())) {
            const double time = now();
            const double raise = record->isDiscardable() ? 0.0 : kBusyPriorityRaise;
            gaveUp = record->markBusy(time, time + kBusyRetryDelay, raise) > kMaxBusyRetries;
            if (!gaveUp) {
                const std::lock_guard<std::mutex> pending(_requestListLock);
                _requestList.insert(record, time);
                record.reset();
                // With nothing else in flight no end would come to start the next pass, and the
                // keep-alive timer would hold a thumbnail still rendering up to a second.
                // A child of the worker's context, so a queue that goes before it fires takes it along.
                performOnWorker([this] {
                    auto* retry = new QTimer(_workerThread->context());
                    retry->setSingleShot(true);
                    // A coarse timer may fire up to 5% early, before the request may launch, and
                    // then nothing launches it until the keep-alive timer: busy thumbnails waited
                    // up to a second between retries.
                    retry->setTimerType(Qt::PreciseTimer);
                    QObject::connect(retry, &QTimer::timeout, retry, [this, retry] {
                        retry->deleteLater();
                        manageLoad();
                    });
                    retry->start(std::chrono::milliseconds(int(kBusyRetryDelay * 1000) + 1));
                });
            }
        }
    }
    if (gaveUp) {
        record->setError(QStringLiteral("the server stayed busy"));
        logFailure(*record);
        tellClients(record, Outcome::Failed);
    } else if (record) {
        tellClients(record, Outcome::Succeeded);
    }
    manageLoad();
}

void ZBRequestQueue::didFailWithError(const QString& error, ZBConnectionId conn)
{
    if (!_keepThreadRunning.load())
        return;
    ZBQueueRequestRef record;
    {
        const std::lock_guard<std::mutex> guard(_currentConnectionsLock);
        record = takeInFlight(conn);
    }
    if (!record)
        return;
    record->setError(error);
    tellClients(record, Outcome::Failed);
    logFailure(*record);
    manageLoad();
}

void ZBRequestQueue::tellClients(const ZBQueueRequestRef& request, Outcome outcome) const
{
    const auto call = [request, outcome](const ZBRequestQueueClientRef& client) {
        if (outcome == Outcome::Succeeded)
            client->requestSucceeded(request);
        else
            client->requestFailed(request);
    };
    // A client that named no thread may do slow work in its callback; it must not do it on the
    // thread of a transport that reports ends on its own (the server's).
    const bool offWorker = launchesOnAnyThread() && ThreadContext::current() != _worker;
    for (const ZBQueueClientEntry& entry : request->clients()) {
        if (!entry.client)
            continue;
        if (entry.callbackThread)
            _callbacks.post(entry.callbackThread, [call, client = entry.client] { call(client); });
        else if (offWorker)
            performOnWorker([call, client = entry.client] { call(client); });
        else
            call(entry.client);
    }
}
