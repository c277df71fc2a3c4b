#include "documents/DocumentIndex.h"

#include "documents/ZBPathCacheWatches.h"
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
// thread during the load; the crawl begins once both are done.
enum IndexStartStep : size_t { kLoadStore, kStartIndex, kWatchTree };

// Never destroyed: the start's thread and the updater run for the life of the process, until
// stopAtExit.
StartSteps* sStart = nullptr;
MDLiveUpdater* sUpdater = nullptr;
std::atomic<bool> sLive{false};
std::atomic<bool> sEvents{false};

// Runs when the application object goes, after what stands on the index (registered later) has
// stopped: the start's step under way ends, then the tree's stream, the updater and the index end
// their threads, and the index writes what its store had not yet taken, rather than running on
// into the process's own clean-up.
void stopAtExit()
{
    sStart->finish();
    if (FileSystemEventStream* stream = ZBPathCacheWatches::stream())
        stream->shutdown();
    if (sStart->stepDone(kLoadStore))
        sUpdater->stop();
    MDIndex::shared().stop();
}

} // namespace

namespace DocumentIndex {

void startInBackground()
{
    if (sStart)
        return;
    MDIndex& index = MDIndex::shared();
    sStart = new StartSteps(QStringLiteral("Index start"));
    sUpdater = new MDLiveUpdater(index);
    qAddPostRoutine(stopAtExit);
    // The crawl begins only once the watches are set, so it covers every change made before them;
    // what the watches report while the store loads waits in the index until it starts.
    sStart->start({
        [&index] {
            sUpdater->startInBackground();
            index.load();
        },
        [&index] {
            sLive = sUpdater->waitUntilStarted();
            if (!sLive)
                qWarning() << "The metadata index runs without live changes: its roots could not be watched";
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
    return !sStart || sStart->waitForStep(kLoadStore);
}

void finishStart()
{
    if (sStart)
        sStart->finish();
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
