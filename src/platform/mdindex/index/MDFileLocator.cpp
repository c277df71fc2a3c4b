/*
 * The index and then a scan of the old folder only propose paths; isTheFile decides, so an
 * outdated item or a reused inode is passed over when it refuses.
 */
#include "platform/mdindex/index/MDFileLocator.h"

#include "platform/mdindex/index/MDIndex.h"

#include <QDirIterator>

namespace MDFileLocator {

QString findMovedFile(quint64 device, quint64 inode, const QString& lastPath,
                      const std::function<bool(const QString& path)>& isTheFile)
{
    if (const MDItemRef item = MDIndex::shared().indexedItemForFile(device, inode)) {
        const QString path = item->path();
        if (isTheFile(path))
            return path;
    }
    // "/docs/a.txt" gives "/docs"; a slash at 0 ("/a.txt") or none gives the root.
    const qsizetype slash = lastPath.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash <= 0 ? QStringLiteral("/") : lastPath.left(slash);
    QDirIterator it(parent, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int examined = 0; it.hasNext() && examined < kMaxSiblings; ++examined) {
        const QString candidate = it.next();
        if (isTheFile(candidate))
            return candidate;
    }
    // Also reached when kMaxSiblings ran out before the file came up.
    return {};
}

} // namespace MDFileLocator
