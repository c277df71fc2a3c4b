#include "requests/ZBThreadQueue.h"

#include "platform/threads/PerformOnThread.h"
#include "platform/threads/RunCatching.h"
#include "platform/threads/ThreadContext.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

std::atomic<ZBConnectionId> ZBThreadQueue::connectionCount{0};

namespace {

std::mutex sInProcessQueueLock;
// Never destroyed: a queue ended by static destruction would wait for its thread at exit.
auto* const sInProcessQueue = new std::shared_ptr<ZBThreadQueue>;

// A request the server thread ends while it answers hands the next one over to that same thread.
// Posted, the next answer waited for the thread's event loop to come round again (a wake-up of
// its own, a poll) between every two pages a scrolling window asks for; instead the answering
// thread runs it as soon as the current answer returns. It goes back to its event loop once it has
// answered for this long, so what else it runs (changes to the index, shut-down) waits no longer.
constexpr std::chrono::milliseconds kAnswersInARow{10};

struct NextAnswer {
    ZBRequestHandler* handler = nullptr;
    ZBQueueRequestRef request;
};
thread_local bool tAnswering = false;
thread_local std::chrono::steady_clock::time_point tAnsweringUntil;
thread_local NextAnswer tNext;

// Whether a request launched now on this thread is answered here once the current answer returns.
bool answersNextInARow(QObject* thread)
{
    return tAnswering && !tNext.request && QThread::currentThread() == thread->thread()
        && std::chrono::steady_clock::now() < tAnsweringUntil;
}

void answerInARow(NextAnswer next)
{
    // A handler that runs an event loop of its own may come back here; the outer run goes on after.
    const bool outer = std::exchange(tAnswering, true);
    const auto outerUntil = std::exchange(tAnsweringUntil, std::chrono::steady_clock::now() + kAnswersInARow);
    while (next.request) {
        runCatching([&] { next.handler->handleRequest(next.request); }, "handleRequest");
        next = std::exchange(tNext, NextAnswer{});
    }
    tAnswering = outer;
    tAnsweringUntil = outerUntil;
}

// The queues that have a launch pass queued on this thread, to follow the submissions of the
// event it is handling.
thread_local std::vector<const ZBThreadQueue*> tPassesAfterBurst;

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
    QObject* const thread = workerThread.data();
    if (handler && thread && answersNextInARow(thread)) {
        tNext = {handler, request};
        return;
    }
    if (handler && performOnThread(thread, [handler, request] { answerInARow({handler, request}); }, Wait::No))
        return;
    // Queued rather than called: the failure starts the next launch, and a queue full of requests
    // for a server that is gone would otherwise fail them all in one deep recursion.
    performOnWorker([this, conn] { didFailWithError(QStringLiteral("the query server is not running"), conn); });
}

void ZBThreadQueue::launchPassAfterSubmission()
{
    // One server thread answers one request at a time, so whichever is launched first keeps every
    // other waiting for its whole answer. Sections that see the search change each submit their
    // query in turn: a pass at each submission would launch the first one made (a folders list
    // that takes seconds) ahead of the results the queue ranks higher. A thread whose event loop
    // runs comes back to it as soon as the event under way is handled, and its burst is ranked
    // whole by then; one outside its loop (start-up, before the loop runs; a thread without one)
    // may not come back for long, so it launches at once.
    if (QThread::currentThread()->loopLevel() == 0) {
        manageLoad();
        return;
    }
    if (std::find(tPassesAfterBurst.cbegin(), tPassesAfterBurst.cend(), this) != tPassesAfterBurst.cend())
        return;
    tPassesAfterBurst.push_back(this);
    const bool queued = ThreadContext::current()->post([queue = weak_from_this(), key = this] {
        std::erase(tPassesAfterBurst, key);
        if (const std::shared_ptr<ZBThreadQueue> alive = queue.lock())
            alive->manageLoad();
    });
    if (!queued) {
        std::erase(tPassesAfterBurst, this);
        manageLoad();
    }
}

void ZBThreadQueue::requestCompleted(const ZBQueueRequestRef& request)
{
    if (const std::optional<ZBConnectionId> conn = request->conn())
        didFinishLoading(*conn);
}
