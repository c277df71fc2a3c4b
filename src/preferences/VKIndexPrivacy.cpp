/*
 * Keeps a list of folders in the user defaults and passes it, with "~" expanded, to the metadata
 * index. Adding and removing only write the default; the observer set up by
 * applyStoredExclusions() passes the new list on, so that call must have been made for an edit to
 * reach the index.
 */
#include "preferences/VKIndexPrivacy.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/paths/StandardFolders.h"
#include "preferences/PreferenceLists.h"


namespace VKIndexPrivacy {

namespace {

void tellIndex()
{
    MDIndex::shared().setExclusions(excludedFolders());
}

void store(const QStringList& folders)
{
    UserDefaults::standardUserDefaults().setObject(folders, kExclusionsKey);
}

} // namespace

QStringList storedFolders()
{
    return UserDefaults::standardUserDefaults().stringArrayForKey(kExclusionsKey);
}

QStringList excludedFolders()
{
    QStringList folders;
    for (const QString& stored : storedFolders())
        folders.append(StandardFolders::expandTilde(stored));
    return folders;
}

void applyStoredExclusions()
{
    // The initialiser of a local static runs once, so further calls add no second observer.
    static const bool applied = [] {
        UserDefaults::standardUserDefaults().addObserver(kExclusionsKey, [](const QString&) { tellIndex(); });
        tellIndex();
        return true;
    }();
    (void)applied;
}

bool addExcludedFolder(const QString& folder)
{
    QStringList folders = storedFolders();
    if (PreferenceLists::holdsPathInEitherForm(folders, folder))
        return false;
    // Expanding first brings both spellings of a folder to the same stored form.
    folders.append(StandardFolders::abbreviateWithTilde(StandardFolders::expandTilde(folder)));
    store(folders);
    return true;
}

bool removeExcludedFolders(const QList<int>& rows)
{
    QStringList folders = storedFolders();
    if (!PreferenceLists::removeRows(folders, rows))
        return false;
    store(folders);
    return true;
}

} // namespace VKIndexPrivacy
