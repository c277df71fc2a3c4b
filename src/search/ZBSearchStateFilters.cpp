/*
 * Decides whether a single document belongs to a search by its path, type, tags and modification
 * time, without asking the index. Each passes method answers for one criterion and accepts the
 * document when the state leaves that criterion unset, so no single answer settles a match. The
 * folder and date tests read two caches filled on first use under once flags, so const calls from
 * several threads can share them, and what the first call finds stays in force for the life of the
 * state object.
 */
#include "search/ZBSearchState.h"

#include "locations/ZBSearchFolders.h"
#include "platform/types/UniformTypes.h"
#include "search/ZBSearchStateKeys.h"

#include <QDateTime>

#include <cmath>

// The in-memory tests of a state, by the facts of one document. Everything derived from the state
// is computed once; per document the tests compare pooled strings and tag names by identity and
// dates as whole seconds.

namespace {

// The identity test spares the conformance lookups. The type is dereferenced here, so a caller has
// to deal with null first.
bool conformsToAny(const ZBTagNameRef& type, const ZBTagNameList& parents)
{
    if (parents.contains(type))
        return true;
    const QString uti = type->keyNameActivePart();
    for (const ZBTagNameRef& parent : parents) {
        if (UniformTypes::conformsTo(uti, parent->keyNameActivePart()))
            return true;
    }
    return false;
}

bool onRootFileSystem(const QString& path)
{
    return !ZBSearchFolders::instance().isOnOtherVolume(path);
}

bool isFolderItself(const QString& folderWithSlash, const QString& path)
{
    return path.size() == folderWithSlash.size() - 1 && folderWithSlash.startsWith(path);
}

} // namespace

const ZBSearchState::FolderCache& ZBSearchState::folderCache() const
{
    std::call_once(_foldersOnce, [this] {
        QStringList folders = ZBSearchFolders::instance().actualPaths(constraintFolders());
        // Covered subfolders may be dropped only when the search goes deep. In the shallow case,
        // with /a and /a/b given, /a/b/x.jpg is matched by /a/b alone.
        if (!needToDoFolderCheckForMDQuery())
            folders = reduceScopeActualPaths(folders);
        for (const QString& folder : folders) {
            // Kept as a flag, because as a prefix "/" would match paths on other volumes too.
            if (folder == u"/") {
                _folderCache._optimizedConstraint_RootFound = true;
                continue;
            }
            // The closing slash stops /a/b from matching /a/bc/x.jpg.
            _folderCache._optimizedConstraintFolders.append(folder.endsWith(u'/') ? folder : folder + u'/');
        }
    });
    return _folderCache;
}

// An empty list means no constraint only if the root flag is false as well, so a caller that
// passes null cannot tell the two cases apart.
const QStringList& ZBSearchState::optimizedConstraintFolders(bool* rootFound) const
{
    const FolderCache& cache = folderCache();
    if (rootFound)
        *rootFound = cache._optimizedConstraint_RootFound;
    return cache._optimizedConstraintFolders;
}

bool ZBSearchState::pathInOptimizedFolderArray(const QStringList& folders, const QString& path, bool rootPath)
{
    if (path.isEmpty())
        return false;
    if (rootPath && onRootFileSystem(path))
        return true;
    for (const QString& folder : folders) {
        if (path.startsWith(folder) || isFolderItself(folder, path))
            return true;
    }
    return false;
}

bool ZBSearchState::pathInOptimizedFolderArrayNotDeep(const QStringList& folders, const QString& path, bool rootPath)
{
    if (path.isEmpty())
        return false;
    if (path == u"/")
        return rootPath;
    // Searching from index 1 skips the leading slash: /x.jpg has no other and passes, /a/x.jpg has
    // one at 2 and goes on to the folder list.
    if (rootPath && onRootFileSystem(path) && path.indexOf(u'/', 1) < 0)
        return true;
    for (const QString& folder : folders) {
        // With the folder /a/b/, /a/b/x.jpg has no slash from index 5 on and passes, while
        // /a/b/c/x.jpg has one at 6 and fails.
        if ((path.startsWith(folder) && path.indexOf(u'/', folder.size()) < 0) || isFolderItself(folder, path))
            return true;
    }
    return false;
}

bool ZBSearchState::passesFileType(const ZBTagNameRef& type) const
{
    if (!type)
        return equalToFileTypeNames().isEmpty() && treedFileTypeNames().isEmpty();
    if (equalToFileTypeNamesExclude().contains(type))
        return false;
    // An exact match is settled before the excluded trees, so public.png passes when wanted by
    // name even if the public.image tree is excluded.
    if (!equalToFileTypeNames().isEmpty() && equalToFileTypeNames().contains(type))
        return true;
    if (!treedFileTypeNamesExclude().isEmpty() && conformsToAny(type, treedFileTypeNamesExclude()))
        return false;
    if (treedFileTypeNames().isEmpty())
        return equalToFileTypeNames().isEmpty();
    return conformsToAny(type, treedFileTypeNames());
}

bool ZBSearchState::passesConstraintFolders(const QString& path) const
{
    if (isFileListSearch())
        return true;
    bool root = false;
    const QStringList& folders = optimizedConstraintFolders(&root);
    if (folders.isEmpty() && !root)
        return true;
    if (needToDoFolderCheckForMDQuery())
        return pathInOptimizedFolderArrayNotDeep(folders, path, root);
    return pathInOptimizedFolderArray(folders, path, root);
}

bool ZBSearchState::passesExcludeTags(const ZBTagNameList& userTags, const ZBTagNameList& keywords) const
{
    const QStringList& excluded = excludeTagsPooledLC();
    if (excluded.isEmpty())
        return true;
    // Stands in for a source the search ignores. The references below bind to a list without
    // copying it, so this one has to outlive them.
    const ZBTagNameList none;
    const ZBTagNameList& one = searchUserTags() ? userTags : none;
    const ZBTagNameList& two = searchReadOnlyKeywords() ? keywords : none;
    for (const QString& tag : excluded) {
        if (ZBTagName::pooledLCTag(tag, one) || ZBTagName::pooledLCTag(tag, two))
            return false;
    }
    return true;
}

bool ZBSearchState::passesTags(const ZBTagNameList& userTags, const ZBTagNameList& keywords) const
{
    const QStringList& wanted = searchTagsLC();
    if (!wanted.isEmpty()) {
        const ZBTagNameList none;
        return ZBTagName::areAllLC_PooledTags(wanted, searchUserTags() ? userTags : none,
                                              searchReadOnlyKeywords() ? keywords : none);
    }
    // Only user tags count here: a document with keywords alone is untagged. If both switches are
    // on, this one wins.
    if (isShowingUntaggedDocuments())
        return userTags.isEmpty();
    if (isShowingTaggedDocuments())
        return !userTags.isEmpty();
    return true;
}

bool ZBSearchState::passesFileList(const QString& path) const
{
    return !isFileListSearch() || fileListSearch().contains(path);
}

const ZBSearchState::DateCache& ZBSearchState::dateCache() const
{
    std::call_once(_datesOnce, [this] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> start = startDate(now);
        if (!start)
            return;
        _dateCache._hasWindow = true;
        _dateCache._secondsStart = start->toSecsSinceEpoch();
        _dateCache._secondsEnd = endDate(now).value_or(now).toSecsSinceEpoch();
    });
    return _dateCache;
}

bool ZBSearchState::passesDateRange(double modificationSeconds) const
{
    const DateCache& dates = dateCache();
    if (!dates._hasWindow)
        return true;
    const qint64 seconds = qint64(std::trunc(modificationSeconds));
    // Both bounds are exclusive. With a start of 1000, a time of 1000.9 is cut to 1000 and fails,
    // while 1001 is late enough.
    return seconds > dates._secondsStart && seconds < dates._secondsEnd;
}
