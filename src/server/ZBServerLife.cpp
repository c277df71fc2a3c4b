#include "server/ZBServer.h"

#include "documents/DocumentIndex.h"
#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBPathCache.h"
#include "documents/palettes/ZBPaletteCache.h"
#include "engines/ZBBreloSearchEngine.h"
#include "engines/ZBFileSearchEngine.h"
#include "engines/ZBMDSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "foundation/ZBPool.h"
#include "foundation/ZBTimer.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/threads/WorkerThread.h"
#include "search/ZBMasterQuery.h"
#include "tags/ZBTagName.h"
#include "thumbnailqueue/ZBQuickLook.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Set once on the main thread before any request; never freed (a request may still be answered
// while the process ends).
std::atomic<bool> sServerStateInitialised{false};
std::atomic<ZBServer*> sServer{nullptr};
std::atomic<WorkerThread*> sServerThread{nullptr};

std::atomic<bool> sShutDown{false};

constexpr double kShutDownWaitSeconds = 20.0;

// Runs when the application object goes: the shut-down, unless the program ran it on quitting
// (tests never quit), then the server thread is joined, so it cannot run on into the process's
// own clean-up.
void endServerAtExit()
{
    if (!sShutDown.load())
        ZBServer::shutDownServer();
    if (WorkerThread* thread = sServerThread.load())
        thread->waitUntilEnded(std::chrono::seconds(static_cast<int>(kShutDownWaitSeconds)));
}

// The master query: every image, and unless the user asked for them, no system files.
QString masterQueryText()
{
    QString query = QStringLiteral("(kMDItemContentTypeTree == \"public.image\")");
    if (!UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ZBSearchStateAlwaysSearchSystemFiles")))
        query += QStringLiteral(" && (kMDItemSupportFileType != MDSystemFile)");
    return query;
}

} // namespace

void ZBServer::initialzeServerState()
{
    if (sServerStateInitialised.exchange(true))
        return;
    // The index comes first: the path tree's event stream, the master query and every search
    // stand on it. Its store loads on a thread of its own, while the rest is set up and the first
    // window is made; what stands on it waits for it.
    DocumentIndex::startInBackground();
    ZBPathCache::addPath(QStringLiteral("/"));
    ZBPool::intializeGlobals(false);
    ZBDocCache::intializeGlobals();
    ZBTagName::intializeGlobals();
    ZBFileTypeGroupManager::instance().readFileTypesPlist();
    ZBMasterQuery::setupMasterQuery(masterQueryText());
    // The engine caches, each culled on this (the main) thread's loop.
    ZBBreloSearchEngine::currentSearches().startCullTimer();
    ZBMDSearchEngine::currentSearches().startCullTimer();
    ZBFileSearchEngine::currentSearches().startCullTimer();
    ZBQuickLook::initializeGlobals();
    ZBQuickLook::updateCachedPrefs();
    // The root's document makes the global attribute caches.
    ZBDocCache::docAtPath(QStringLiteral("/"));
}

void ZBServer::runServerOnThread()
{
    if (sServerThread.load())
        return;
    auto* thread = new WorkerThread(QStringLiteral("ZBServer"), ThreadCounting::Counted);
    thread->start();
    if (!sServer.load()) {
        auto* server = new ZBServer;
        server->moveToThread(thread->thread());
        sServer.store(server);
    }
    ZBThreadQueue::initWithWorkerObject(sServer.load(), sServer.load());
    sServerThread.store(thread);
    qAddPostRoutine(endServerAtExit);
}

ZBServer* ZBServer::getServer()
{
    return sServer.load();
}

QThread* ZBServer::serverThread()
{
    WorkerThread* thread = sServerThread.load();
    return thread ? thread->thread() : nullptr;
}

void ZBServer::shutDownServer()
{
    sShutDown = true;
    setTerminating();
    // Nothing is handed to the server any more, and no answer is delivered to a window that is
    // closing; the queue's thread never waits for the server, so it cannot hold the exit up.
    if (const auto queue = ZBThreadQueue::inProcessQueue())
        queue->shutdown();
    ZBPaletteCache::writeOutReadOnlyPalettes();
    // Thread-safe: the loop ends after the request it is answering, and nothing waits for it here
    // but the count below.
    if (QThread* thread = serverThread())
        thread->quit();
    ZBMDSearchEngine::stopAllQueries();
    ZBDoc::stopAllQueries();
    ZBMasterQuery::stopAllQueries();
    // A start still under way ends its step (the store's load) and begins no other, so nothing it
    // starts runs on past the stops here.
    DocumentIndex::finishStart();
    FileSystemEventStream::shutdownDefault();
    const ZBTimer timer;
    while (timer.elapsedSeconds() < kShutDownWaitSeconds && gThreadCount.load() > 0)
        QThread::msleep(100);
}
