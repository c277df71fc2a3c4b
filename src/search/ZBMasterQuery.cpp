#include "search/ZBMasterQuery.h"

#include "documents/ZBDocCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/ParallelFor.h"
#include "platform/threads/PerformOnThread.h"
#include "platform/threads/WorkerThread.h"
#include "platform/threads/ProcessState.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QThread>

#include <mutex>

namespace {

std::mutex sSetupLock;
std::atomic<ZBMasterQuery*> gMasterQuery{nullptr};

// A first pass stops at its next item, so the thread ends long before this; the bound only keeps
// a hung thread from holding the process's end up for ever.
constexpr std::chrono::seconds kStopWait{20};

// Items whose documents one thread makes at a time in the first pass: enough that the registry's
// lock is taken once for many, few enough that a terminating program waits well under a
// millisecond for the spans under way.
constexpr qsizetype kDocumentSpan = 256;

} // namespace

void ZBMasterQuery::setupMasterQuery(const QString& query)
{
    std::lock_guard guard(sSetupLock);
    if (query.isEmpty() || gMasterQuery.load())
        return;
    // Never freed: the master lives as long as the process; its thread ends with the application
    // object (or at the server's shut-down, before it).
    gMasterQuery.store(new ZBMasterQuery(query));
    qAddPostRoutine(&ZBMasterQuery::stopAllQueries);
}

ZBMasterQuery* ZBMasterQuery::instance()
{
    return gMasterQuery.load();
}

MetadataQuery* ZBMasterQuery::masterQuery()
{
    ZBMasterQuery* master = instance();
    return master ? master->query() : nullptr;
}

MetadataQuery* ZBMasterQuery::masterQueryWhenReady()
{
    ZBMasterQuery* master = instance();
    return master ? master->queryWhenReady() : nullptr;
}

void ZBMasterQuery::stopAllQueries()
{
    if (ZBMasterQuery* master = instance()) {
        master->stopQuery();
        master->_workerThread->waitUntilEnded(kStopWait);
    }
}

ZBMasterQuery::ZBMasterQuery(const QString& query, MDIndex* index, std::function<bool()> terminating)
    : _query(query)
    , _index(index ? index : &MDIndex::shared())
    , _terminating(std::move(terminating))
    , _workerThread(std::make_unique<WorkerThread>(QStringLiteral("Master query")))
{
    _workerThread->start();
    _workerThread->post([this] { startSearch(); });
}

ZBMasterQuery::~ZBMasterQuery()
{
    performOnThread(*_workerThread, [this] { removeQuery(); }, Wait::UntilDone);
    _workerThread.reset();
}

bool ZBMasterQuery::isTerminating() const
{
    return _terminating ? _terminating() : gIsTerminating.load();
}

void ZBMasterQuery::startSearch()
{
    _mdQuery = MetadataQuery::create(_query, {}, _index);
    if (!_mdQuery) {
        settle(_failed);
        return;
    }
    QObject* context = _workerThread->context();
    QObject::connect(_mdQuery.get(), &MetadataQuery::finished, context, [this] { finishedMDQuery(); });
    QObject::connect(_mdQuery.get(), &MetadataQuery::updated, context,
                     [this](const MetadataQueryChanges& changes) { updatedMDQuery(changes); });
    _mdQuery->setSearchScope({QStringLiteral("/")});
    // No cap: the first pass is to make the document of every image, and subsets are capped by
    // their own counts.
    _mdQuery->setMaxCount(0);
    if (!_mdQuery->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live)) {
        _mdQuery.reset();
        settle(_failed);
        qWarning() << "Master query failed to start in brelo server. It is likely that you have to wait a while or "
                      "restart to fix this issue";
        return;
    }
    _started.store(true);
    // The first pass makes its documents on this thread and ParallelFor's helpers, a hundred
    // thousand allocations at a time on a large library: the helpers are started, and make their
    // heaps, while the query runs rather than when its results are waiting.
    ParallelFor::startHelpers();
}

void ZBMasterQuery::finishedMDQuery()
{
    if (isTerminating() || !makeDocumentsOfResults())
        return;
    if (!_ready.load()) {
        // What a person watching the program start wants to know: how much it found, how fast.
        qInfo("Master query: the first pass found %lld images in %.2f s", qlonglong(_mdQuery->resultCount()),
              _firstPassTimer.elapsedSeconds());
    }
    QThread::msleep(200);
    settle(_ready);
}

bool ZBMasterQuery::makeDocumentsOfResults()
{
    // The results change only on this thread, which waits here until every span has ended.
    const std::vector<MDItemRef>& items = _mdQuery->results();
    ZBDocCache::reserve(qsizetype(items.size()));
    std::atomic<bool> stopped{false};
    ParallelFor::run(qsizetype(items.size()), kDocumentSpan, [&](qsizetype from, qsizetype to) {
        if (stopped.load(std::memory_order_relaxed) || isTerminating()) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        std::vector<ZBDocRef> docs(size_t(to - from));
        ZBDocCache::docsFromMDItemsRetained(items.data() + from, docs.size(), docs.data());
    });
    return !stopped.load() && !isTerminating();
}

void ZBMasterQuery::settle(std::atomic<bool>& flag)
{
    {
        std::lock_guard guard(_settleLock);
        flag.store(true);
    }
    _settled.notify_all();
}

void ZBMasterQuery::updatedMDQuery(const MetadataQueryChanges& changes)
{
    if (isTerminating())
        return;
    for (const auto* list : {&changes.removed, &changes.changed, &changes.added}) {
        for (const auto& item : *list) {
            ZBDocCache::itemChanged(item);
            _updatedItems.fetch_add(1);
        }
    }
}

MetadataQuery* ZBMasterQuery::queryWhenReady() const
{
    if (_failed.load())
        return nullptr;
    if (QThread::currentThread() == _workerThread->thread())
        return _ready.load() ? query() : nullptr;
    std::unique_lock guard(_settleLock);
    while (!_ready.load()) {
        if (_failed.load() || isTerminating())
            return nullptr;
        // Termination wakes no one: it is looked at every 0.1 s.
        _settled.wait_for(guard, std::chrono::milliseconds(100));
    }
    return query();
}

void ZBMasterQuery::stopQuery()
{
    _workerThread->post([this] {
        removeQuery();
        _workerThread->stop();
    });
}

void ZBMasterQuery::removeQuery()
{
    _started.store(false);
    // Nothing will make it ready any more: waiters get null.
    settle(_failed);
    if (!_mdQuery)
        return;
    _mdQuery->disableUpdates();
    _mdQuery->stop();
    QObject::disconnect(_mdQuery.get(), nullptr, nullptr, nullptr);
    _mdQuery.reset();
}

QStringList ZBMasterQuery::resultPaths() const
{
    QStringList paths;
    performOnThread(*_workerThread, [this, &paths] {
        if (!_mdQuery)
            return;
        for (const auto& item : _mdQuery->results())
            paths.append(item->path());
    }, Wait::UntilDone);
    return paths;
}
