#include "documents/DocumentIndex.h"

#include "documents/ZBPathCacheWatches.h"
#include "files/zibUtils.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/paths/PathNames.h"
#include "volumes/FileLocator.h"

#include <QDebug>

namespace DocumentIndex {

bool start()
{
    static const bool started = [] {
        MDIndex& index = MDIndex::shared();
        // Never destroyed: the updater runs for the life of the process.
        auto* updater = new MDLiveUpdater(index);
        const bool live = updater->start();
        if (!live)
            qWarning() << "The metadata index runs without live changes: its roots could not be watched";
        index.start();
        zibUtils::setIndexRebuilder([](const QString& volumePath) {
            MDIndex& shared = MDIndex::shared();
            const QStringList roots = shared.roots();
            const bool onVolume = std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
                return PathNames::isSameOrBelow(root, volumePath);
            });
            if (onVolume)
                shared.rebuild();
        });
        // Alias records of moved files are found again wherever the index saw them last.
        FileLocator::setIndexLookup([](quint64 device, quint64 inode) {
            return MDIndex::shared().indexedPathForFile(device, inode);
        });
        const bool events = ZBPathCacheWatches::start(index.roots());
        return live && events;
    }();
    return started;
}

} // namespace DocumentIndex
