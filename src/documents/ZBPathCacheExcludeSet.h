#pragma once

// Folders whose subtrees a search leaves out (the photo library, or only its "Data" folder). A
// node passes when no folder of the set is a proper ancestor of it: the folders themselves pass.
// Immutable after construction; any thread.

#include "documents/ZBPathCache.h"

#include <QStringList>

class ZBPathCacheExcludeSet {
public:
    // The photo library's folder as the desktop maps it, or only its "Data" folder when the user
    // default "VKIncludeIPhotoImages" is on; empty when that folder does not exist.
    static QStringList dynamicallyExcludedFolders();

    // Each path's node, in order (paths that give no node are left out).
    explicit ZBPathCacheExcludeSet(const QStringList& paths);

    bool pathPasses(const ZBPathCache* node) const;
    int excludeCount() const { return int(_pathsToExclude.size()); }
    bool isEmpty() const { return _pathsToExclude.isEmpty(); }

private:
    QList<ZBPathCacheRef> _pathsToExclude;
};
