/*
 * Turns folder paths into tree nodes once, then tests a node by asking for each excluded folder
 * whether it is among the node's ancestors.
 */
#include "documents/ZBPathCacheExcludeSet.h"

#include "fileurls/zibUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"

#include <QFileInfo>

QStringList ZBPathCacheExcludeSet::dynamicallyExcludedFolders()
{
    QString library = StandardFolders::mapPath(zibUtils::iPhotoLibraryPath());
    // Stripped so that the suffix below adds exactly one slash; a lone "/" is kept.
    while (library.size() > 1 && library.endsWith(u'/'))
        library.chop(1);
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKIncludeIPhotoImages")))
        library += QStringLiteral("/Data");
    // Tested after the suffix is added, so a library without "Data" excludes nothing when the
    // default is on.
    if (!QFileInfo(library).isDir())
        return {};
    return {library};
}

ZBPathCacheExcludeSet::ZBPathCacheExcludeSet(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (ZBPathCacheRef node = ZBPathCache::addPath(path))
            _pathsToExclude.append(node);
    }
}

bool ZBPathCacheExcludeSet::pathPasses(const ZBPathCache* node) const
{
    for (const ZBPathCacheRef& excluded : _pathsToExclude) {
        // A null node has no ancestors here and passes.
        if (node && node->hasParent(excluded.get()))
            return false;
    }
    return true;
}
