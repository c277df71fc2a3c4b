#include "requests/ZBThreadQueue.h"

#include "platform/threads/PerformOnThread.h"

#include <QObject>

#include <mutex>
#include <utility>

std::atomic<ZBConnectionId> ZBThreadQueue::connectionCount{0};

namespace {

std::mutex sInProcessQueueLock;
// Never destroyed: a queue ended by static destruction would wait for its thread at exit.
auto* const sInProcessQueue = new std::shared_ptr<ZBThreadQueue>;

} // namespace

ZBThreadQueue::ZBThreadQueue(ZBRequestHandler* workerObject, QObject* workerThread)
    : workerObject(workerObject)
    , workerThread(workerThread)
{
}

ZBThreadQueue::~ZBThreadQueue()
{
    // Before this queue's fields go: a launch pass still running would use them.
    stopWorker();
}

std::shared_ptr<ZBThreadQueue> ZBThreadQueue::initWithWorkerObject(ZBRequestHandler* workerObject, QObject* workerThread)
{
    std::shared_ptr<ZBThreadQueue> queue(new ZBThreadQueue(workerObject, workerThread));
    setClientSupportPath(QStringLiteral("/vq/"));
    queue->init();
    std::shared_ptr<ZBThreadQueue> replaced;
    {
        const std::lock_guard<std::mutex> guard(sInProcessQueueLock);
        replaced = std::exchange(*sInProcessQueue, queue);
    }
    return queue;   // a replaced queue goes here, outside the lock, waiting for its worker
}

std::shared_ptr<ZBThreadQueue> ZBThreadQueue::inProcessQueue()
{
    const std::lock_guard<std::mutex> guard(sInProcessQueueLock);
    return *sInProcessQueue;
}

void ZBThreadQueue::launchRequest(const ZBQueueRequestRef& request)
{
    const ZBConnectionId conn = connectionCount.fetch_add(1);
    request->setLaunched(conn, baseURL() + request->url(), weak_from_this());
    ZBRequestHandler* handler = workerObject;
    const bool handedOver =
        handler && performOnThread(workerThread.data(), [handler, request] { handler->handleRequest(request); }, Wait::No);
    if (handedOver)
        return;
    // Queued rather than called: the failure starts the next launch, and a queue full of requests
    // for a server that is gone would otherwise fail them all in one deep recursion.
    performOnWorker([this, conn] { didFailWithError(QStringLiteral("the query server is not running"), conn); });
}

void ZBThreadQueue::requestCompleted(const ZBQueueRequestRef& request)
{
    if (const std::optional<ZBConnectionId> conn = request->conn())
        didFinishLoading(*conn);
}
