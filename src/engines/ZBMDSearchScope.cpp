/*
 * Turns a search's folder list into the scope that queryKey builds into the cache key and doSearch
 * hands to the query. reduceScope first settles lists of one entry, where a token, the photo
 * library or a file package can return at once. Other lists are filtered entry by entry in their
 * given order, which the key keeps. When nothing is left, queryKey reduces the default scope
 * instead.
 */
#include "engines/ZBMDSearchEngine.h"

#include "fileurls/zibUtils.h"
#include "locations/ZBScopeTokens.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "volumes/PathUtils.h"

#include <QDir>
#include <QFileInfo>

// How a state's folders become the index query's scope.

namespace {

// The closing slash makes a prefix test end at a whole folder name: "/a/bc" starts with "/a/b" but
// not with "/a/b/".
QString withSlash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// Whether path lies strictly inside one of the other entries as given. "/" holds everything on
// the root file system; the mount table decides that, not a path prefix.
bool insideAnotherEntry(const QString& path, const QStringList& entries, qsizetype self)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == self)
            continue;
        const QString& other = entries[i];
        if (other == u"/") {
            if (path != u"/" && !ZBSearchFolders::instance().isOnOtherVolume(path))
                return true;
            continue;
        }
        // Equal entries do not drop each other: "/a" is shorter than "/a/", so both stay.
        const QString folder = withSlash(other);
        if (path.size() > folder.size() && path.startsWith(folder))
            return true;
    }
    return false;
}

} // namespace

// Needs a library path that is not empty, which reduceScope checks first. With the library at
// "/L", "/L/Originals/x" gives "/L/Modified/x" and itself, neither tested for existence.
QStringList ZBMDSearchEngine::doIPhotoThing(const QString& path)
{
    const QString library = QDir::cleanPath(zibUtils::iPhotoLibraryPath());
    const QString originals = library + QStringLiteral("/Originals");
    const QString modified = library + QStringLiteral("/Modified");
    if (QDir::cleanPath(path) == library)
        return {originals, modified};
    if (path.contains(originals))
        return {QString(path).replace(originals, modified), path};
    return {path};
}

QStringList ZBMDSearchEngine::subFoldersOfFolder(const QString& path)
{
    QStringList folders;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Unsorted)) {
        const QString full = dir.filePath(name);
        if (QFileInfo(full).isDir())
            folders.append(full);
    }
    return folders;
}

QStringList ZBMDSearchEngine::reduceScope(const QStringList& scope)
{
    if (scope.size() == 1 && scope.first() == ZBQueryScopeEverywhere)
        return {kMDQueryScopeComputer};
    QStringList input = scope;
    if (input.size() == 1 && input.first() == ZBPrefLoc)
        input = ZBSearchFolders::instance().trackingFolders();
    if (input.size() == 1) {
        const QString& only = input.first();
        const QString library = zibUtils::iPhotoLibraryPath();
        if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("VKUnifyIPhoto")) && !library.isEmpty()
            && only.startsWith(QDir::cleanPath(library)))
            return doIPhotoThing(only);
        if (IsFilePackageAtPathCaching(StandardFolders::expandTilde(only)))
            return subFoldersOfFolder(StandardFolders::expandTilde(only));
    }
    QStringList kept;
    for (qsizetype i = 0; i < input.size(); ++i) {
        QString entry = StandardFolders::expandTilde(input[i]);
        // These entries are not paths, so the existence test below would drop them.
        if (entry.startsWith(u"kMDQ")) {
            kept.append(entry);
            continue;
        }
        const QFileInfo info(entry);
        if (!info.exists())
            continue;
        // Comes before the containment test, so "/a/b/c.jpg" is judged as "/a/b" and goes when
        // "/a" is listed too.
        if (!info.isDir())
            entry = info.absolutePath();
        if (insideAnotherEntry(entry, input, i))
            continue;
        kept.append(entry);
    }
    return kept;
}
