#include "documents/DocumentIndex.h"

#include "documents/ZBPathCacheWatches.h"
#include "platform/files/ProcessFileLock.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/paths/PathNames.h"
#include "platform/threads/StartSteps.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <atomic>

namespace {

// The start's steps, in their order on its thread. The live updater sets its watches on its own
// thread during the store's load (on a thread of its own); the crawl begins once both are done.
enum IndexStartStep : size_t { kStartIndex, kWatchTree };

// Never destroyed: the load's and the start's threads and the updater run for the life of the
// process, until stopAtExit.
StartSteps* sLoad = nullptr;
StartSteps* sStart = nullptr;
MDLiveUpdater* sUpdater = nullptr;
std::atomic<bool> sLive{false};
std::atomic<bool> sEvents{false};

// Runs when the application object goes, after what stands on the index (registered later) has
// stopped: the start's and the load's steps under way end, then the tree's stream, the updater and
// the index end their threads, and the index writes what its store had not yet taken, rather than
// running on into the process's own clean-up.
void stopAtExit()
{
    sStart->finish();
    sLoad->finish();
    if (FileSystemEventStream* stream = ZBPathCacheWatches::stream())
        stream->shutdown();
    sUpdater->stop();
    MDIndex::shared().stop();
}

// The same for a process that loaded the store and never started the index (one that handed its
// files to a running instance): the load ends, and the store it read is closed.
void endLoadAtExit()
{
    sLoad->finish();
    if (!sStart)
        MDIndex::shared().stop();
}

} // namespace

namespace DocumentIndex {

bool holdStore()
{
    return ProcessFileLock::holdUntilExit(MDIndex::shared().storeFolder() + QStringLiteral("/held.lock"));
}

void loadInBackground()
{
    if (sLoad)
        return;
    MDIndex& index = MDIndex::shared();
    sLoad = new StartSteps(QStringLiteral("Index load"));
    qAddPostRoutine(endLoadAtExit);
    sLoad->start({[&index] { index.load(); }});
}

void startInBackground()
{
    if (sStart)
        return;
    loadInBackground();
    MDIndex& index = MDIndex::shared();
    sStart = new StartSteps(QStringLiteral("Index start"));
    sUpdater = new MDLiveUpdater(index);
    qAddPostRoutine(stopAtExit);
    // The crawl begins only once the watches are set, so it covers every change made before them;
    // what the watches report while the store loads waits in the index until it starts.
    sUpdater->startInBackground();
    sStart->start({
        [&index] {
            sLive = sUpdater->waitUntilStarted();
            if (!sLive)
                qWarning() << "The metadata index runs without live changes: its roots could not be watched";
            if (sLoad->waitForStep(0))
                index.start();
        },
        [&index] { sEvents = ZBPathCacheWatches::start(index.roots()); },
    });
}

bool start()
{
    startInBackground();
    sStart->waitForStep(kWatchTree);
    return sLive && sEvents;
}

bool waitUntilLoaded()
{
    return !sLoad || sLoad->waitForStep(0);
}

void finishStart()
{
    if (sStart)
        sStart->finish();
    if (sLoad)
        sLoad->finish();
}

QString indexedPathForFile(quint64 device, quint64 inode)
{
    if (!waitUntilLoaded())
        return QString();
    return MDIndex::shared().indexedPathForFile(device, inode);
}

void rebuildVolume(const QString& volumePath)
{
    // Before the index starts its crawl a rebuild would find it not started and be lost.
    if (sStart && !sStart->waitForStep(kStartIndex))
        return;
    MDIndex& shared = MDIndex::shared();
    const QStringList roots = shared.roots();
    const bool onVolume = std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
        return PathNames::isSameOrBelow(root, volumePath);
    });
    if (onVolume)
        shared.rebuild();
}

} // namespace DocumentIndex
