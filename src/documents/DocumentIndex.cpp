#include "documents/DocumentIndex.h"

#include "documents/ZBPathCacheWatches.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/paths/PathNames.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

// Never destroyed: the updater runs for the life of the process, until stopAtExit.
MDLiveUpdater* sUpdater = nullptr;

// Runs when the application object goes, after what stands on the index (registered later) has
// stopped: the tree's stream, the updater and the index end their threads, and the index writes
// what its store had not yet taken, rather than running on into the process's own clean-up.
void stopAtExit()
{
    if (FileSystemEventStream* stream = ZBPathCacheWatches::stream())
        stream->shutdown();
    sUpdater->stop();
    MDIndex::shared().stop();
}

} // namespace

namespace DocumentIndex {

bool start()
{
    static const bool started = [] {
        MDIndex& index = MDIndex::shared();
        sUpdater = new MDLiveUpdater(index);
        const bool live = sUpdater->start();
        if (!live)
            qWarning() << "The metadata index runs without live changes: its roots could not be watched";
        index.start();
        const bool events = ZBPathCacheWatches::start(index.roots());
        qAddPostRoutine(stopAtExit);
        return live && events;
    }();
    return started;
}

QString indexedPathForFile(quint64 device, quint64 inode)
{
    return MDIndex::shared().indexedPathForFile(device, inode);
}

void rebuildVolume(const QString& volumePath)
{
    MDIndex& shared = MDIndex::shared();
    const QStringList roots = shared.roots();
    const bool onVolume = std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
        return PathNames::isSameOrBelow(root, volumePath);
    });
    if (onVolume)
        shared.rebuild();
}

} // namespace DocumentIndex
