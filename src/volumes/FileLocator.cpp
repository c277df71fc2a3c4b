/*
 * Looks for a moved file in two steps: the installed lookup is asked by device and inode, then the
 * old folder's entries are tried one by one. The caller's isTheFile decides in both, so an
 * outdated lookup answer falls through to the folder search.
 */
#include "volumes/FileLocator.h"

#include "foundation/UnwiredLink.h"

#include <QDirIterator>

#include <mutex>

namespace FileLocator {

namespace {

std::mutex sLookupLock;
IndexLookup sLookup;

// Hands out a copy, so the lookup itself runs with the lock released.
IndexLookup installedLookup()
{
    std::lock_guard lock(sLookupLock);
    return sLookup;
}

} // namespace

void setIndexLookup(IndexLookup lookup)
{
    std::lock_guard lock(sLookupLock);
    sLookup = std::move(lookup);
}

QString findMovedFile(quint64 device, quint64 inode, const QString& lastPath,
                      const std::function<bool(const QString& path)>& isTheFile)
{
    if (const IndexLookup lookup = installedLookup()) {
        const QString path = lookup(device, inode);
        if (!path.isNull() && isTheFile(path))
            return path;
    } else {
        reportUnwiredLink("FileLocator::setIndexLookup", "only the file's old folder is searched");
    }
    const qsizetype slash = lastPath.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a"; "/b" has its slash at 0 and gives "/".
    const QString parent = slash <= 0 ? QStringLiteral("/") : lastPath.left(slash);
    QDirIterator it(parent, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int examined = 0; it.hasNext() && examined < kMaxSiblings; ++examined) {
        const QString candidate = it.next();
        if (isTheFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace FileLocator
