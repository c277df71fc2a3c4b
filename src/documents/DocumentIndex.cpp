#include "documents/DocumentIndex.h"

#include "documents/ZBPathCacheWatches.h"
#include "files/zibUtils.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/paths/PathNames.h"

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
        const bool events = ZBPathCacheWatches::start(index.roots());
        return live && events;
    }();
    return started;
}

} // namespace DocumentIndex
