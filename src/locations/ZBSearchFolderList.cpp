/*
 * Keeps the user's search folders and answers whether a path lies in a set of folders. The stored
 * default is the source: adding or removing a folder rewrites it, and a rebuild then turns its
 * entries into existing directories and swaps them in as the current list. An entry whose path is
 * gone is looked for through its alias record, with the result remembered per path. New entries
 * are stored in tilde form, while alias lookups work on cleaned absolute paths.
 */
#include "locations/ZBSearchFolders.h"

#include "volumes/FileReferences.h"
#include "volumes/PathUtils.h"
#include "fileddocuments/QWFiledDocuments.h"
#include "volumes/Volumes.h"
#include "locations/ZBScopeTokens.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mounts/MountTable.h"
#include "platform/paths/PathNames.h"
#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"
#include "foundation/NSArrayRusksAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSearchFoldersKey = QStringLiteral("ZBSearchFolders");

QString standardized(const QString& p)
{
    // The tilde goes first, as cleanPath works on the text alone and would keep it; cleaning then
    // drops a trailing "/" or a "..", so such spellings compare equal.
    return QDir::cleanPath(StandardFolders::expandTilde(p));
}

bool isSystemScopeConstant(const QString& e)
{
    return e.startsWith(QLatin1String("kMDQu"));
}

QStringList storedSearchFolders()
{
    // A missing key, or a list with one item that is not a string, reads as an empty list.
    return UserDefaults::standardUserDefaults().stringArrayForKey(kSearchFoldersKey);
}

// The volume a path lies on, other than the root file system; null for the root file system.
QString otherVolumeOf(const QString& p)
{
    const MountEntry mount = MountTable::mountForPath(MountTable::current(), p);
    return mount.mountPoint == u"/" ? QString() : mount.mountPoint;
}

} // namespace

bool ZBSearchFolders::pathInFolderArray(const QStringList& folders, const QString& x)
{
    if (folders.isEmpty())
        return false;
    ZBSearchFolders& self = instance();
    QStringList list = folders;
    const QString& first = folders.first();
    if (first == ZBQueryScopeEverywhere)
        return true;
    // Only the first entry is expanded this way, and the result replaces the whole list, entries
    // after it included.
    if (isPreferredLocation(first))
        list = self.trackingFolders();
    else if (first == kMDQueryScopeNetwork)
        list = self.mountedNetworkVolumes();
    else if (first.startsWith(ZBQueryScopeFiledDocuments))
        list = self.filedDocumentsFolders(first);

    bool rootListed = false;
    for (const QString& e : list) {
        // Home limits the answer to one folder, so it has to come before the test below, which
        // accepts x whatever it is.
        if (e == kMDQueryScopeHome) {
            if (EqualsOrHasPrefixPath(x, StandardFolders::home()))
                return true;
            continue;
        }
        if (isSystemScopeConstant(e))
            return true;
        // A listed "/" covers the root file system only, so its verdict waits until the other
        // entries have had their turn: with "/" and a mounted "/media/Disk" listed,
        // "/media/Disk/a" fails the root rule but matches the second entry.
        if (e == u"/") {
            rootListed = true;
            continue;
        }
        if (EqualsOrHasPrefixPath(x, e))
            return true;
    }
    return rootListed && x.startsWith(u'/') && !self.isOnOtherVolume(x);
}

bool ZBSearchFolders::path(const QString& path, const QString& hasParent)
{
    const QString a = path.normalized(QString::NormalizationForm_D);
    const QString b = hasParent.normalized(QString::NormalizationForm_D);
    ZBSearchFolders& self = instance();
    // The test asks only whether each path is off the root file system, which keeps "/" from
    // counting as a parent of "/media/Disk/a" when a disk is mounted there.
    if (self.isOnOtherVolume(a) != self.isOnOtherVolume(b))
        return false;
    if (a == b || a.size() < b.size())
        return false;
    // A folder contains what lies below a "/" after its name, so /media/Disk2 is not in /media/Disk.
    return PathNames::isSameOrBelow(a, b);
}

void ZBSearchFolders::rebuildSpotlightAndSearchFolderAvailability()
{
    // The index can search every mounted volume, so there is no availability list to rebuild.
    rebuildSearchFoldersList();
}

void ZBSearchFolders::rebuildSearchFoldersList()
{
    // An empty store stands for "/", but this substitute is not written back, so the first folder
    // the user adds takes its place.
    QStringList stored = storedSearchFolders();
    if (stored.isEmpty())
        stored = {QStringLiteral("/")};
    QWFiledDocuments::rebuildFiledDocsPath();
    QStringList kept;
    for (const QString& entry : stored) {
        const QString resolved = resolvePathWithAlias(entry);
        // An entry that cannot be found now is left out of the current list but stays in the
        // stored default, so a later rebuild picks it up if its folder is back.
        if (resolved.isNull() || !QFileInfo(resolved).isDir())
            continue;
        kept.append(resolved);
        addAliasForPath(resolved);
    }
    std::lock_guard guard(_searchFoldersLock);
    if (kept != _currentSearchFolders)
        _currentSearchFolders = kept;
}

QStringList ZBSearchFolders::userSearchFolders()
{
    std::lock_guard guard(_searchFoldersLock);
    return _currentSearchFolders;
}

QString ZBSearchFolders::resolvePathWithAlias(const QString& p)
{
    const QString path = standardized(p);
    // The existence test comes before the memo, so a path that reappears is found although an
    // earlier failure is remembered for it.
    if (QFileInfo::exists(path))
        return path;
    QByteArray alias;
    {
        std::lock_guard guard(_aliasLock);
        const auto memo = pathAliaseResolvedDict.constFind(path);
        if (memo != pathAliaseResolvedDict.constEnd())
            return memo->isEmpty() ? QString() : *memo;
        // A volume that failed once is not asked again: an absent network share costs one try.
        const QString volume = otherVolumeOf(path);
        if (!volume.isNull()) {
            for (auto it = pathAliaseResolvedDict.constBegin(); it != pathAliaseResolvedDict.constEnd(); ++it) {
                if (it->isEmpty() && otherVolumeOf(it.key()) == volume) {
                    pathAliaseResolvedDict.insert(path, QString());
                    return QString();
                }
            }
        }
        alias = pathAliases.value(path);
    }
    // The lock is free while the alias is resolved, so a slow volume does not hold up other
    // lookups; two threads may resolve the same path, and the later insert stands.
    QString resolved;
    if (!alias.isEmpty()) {
        OSErr error = noErr;
        resolved = QWSimpleUtilsFiles::resolveAliasDataToPath(alias, &error);
        if (error != noErr)
            resolved.clear();
    }
    std::lock_guard guard(_aliasLock);
    pathAliaseResolvedDict.insert(path, resolved.isEmpty() ? QString(QLatin1String("")) : resolved);
    return resolved.isEmpty() ? QString() : resolved;
}

void ZBSearchFolders::addAliasForPath(const QString& p)
{
    const QString path = standardized(p);
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(path);
    if (data.isEmpty())
        return;
    std::lock_guard guard(_aliasLock);
    pathAliases.insert(path, data);
}

void ZBSearchFolders::readAliasFile()
{
    const PropertyList::DecodeResult file = PropertyList::readFile(appSupportFolder() + QStringLiteral("/folderAliases.plist"));
    if (!file.ok())
        return;
    const QVariantMap aliases = file.value.toMap();
    std::lock_guard guard(_aliasLock);
    for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray)
            pathAliases.insert(it.key(), it.value().toByteArray());
    }
}

bool ZBSearchFolders::addSearchFolder(const QString& p)
{
    const QString e = standardized(p);
    const QString a = StandardFolders::abbreviateWithTilde(e);
    if (!IsDirectory(e) || IsNetworkVolume(e))
        return false;
    QStringList stored = storedSearchFolders();
    // Both spellings are looked for, as the store may hold either: with the home folder "/home/u",
    // "/home/u/Docs" and "~/Docs" are one folder.
    if (stored.contains(e) || stored.contains(a))
        return false;
    stored.append(a);
    stored.sort(Qt::CaseInsensitive);
    UserDefaults::standardUserDefaults().setObject(stored, kSearchFoldersKey);
    // Rebuilding here makes userSearchFolders current on return, without relying on the default's
    // observer, which exists only once instance() has been called.
    instance().rebuildSearchFoldersList();
    return true;
}

bool ZBSearchFolders::removeSearchFolder(const QString& p)
{
    const QString e = standardized(p);
    const QString a = StandardFolders::abbreviateWithTilde(e);
    if (!IsDirectory(e))
        return false;
    QStringList stored = storedSearchFolders();
    if (!stored.contains(e) && !stored.contains(a))
        return false;
    // Both spellings go, with any duplicates, or a leftover one would keep the folder in the list.
    stored = arrayByRemovingAllOccurrencesOfObject(arrayByRemovingAllOccurrencesOfObject(stored, e), a);
    UserDefaults::standardUserDefaults().setObject(stored, kSearchFoldersKey);
    instance().rebuildSearchFoldersList();
    return true;
}
