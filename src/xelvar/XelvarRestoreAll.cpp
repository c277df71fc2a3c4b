// The restore of all backups of the last 36 months, and the folder listings the search of one
// moved file goes through.

#include "xelvar/XelvarBackup.h"

#include "xelvar/XelvarState.h"

#include "foundation/UserPrompts.h"
#include "platform/plist/PropertyList.h"
#include "platform/strings/StringTables.h"
#include "platform/threads/DetachedThread.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <thread>

namespace {

// Walks the monthly backup folders and restores each backup whose file can still be found and
// whose metadata differs. It can run on a detached thread, with a shared busy flag that admits one
// such run at a time and that shut-down waits on. Separately, it caches folder listings under a
// lock for the search of a moved file; the full restore reads its folders afresh.
constexpr int kRestoreAllMonths = 36;

// One folder's listing, kept while the folder's modification date stays the same.
struct Listing {
    QDateTime modDate;
    QStringList files;
    QByteArray mashedFileNames;
};

struct ListingCache {
    std::mutex lock;
    QHash<QString, Listing> listings;
};

ListingCache& listingCache()
{
    static ListingCache* cache = new ListingCache;   // never freed: any thread may list at exit
    return *cache;
}

// Returns a copy, so the caller can use it after the lock is released while another thread
// replaces the entry. The lock is held during the listing too, so two threads don't read the same
// folder at once.
Listing cachedListing(const QString& folder)
{
    ListingCache& cache = listingCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // Taken before the folder is read: a file added during the reading then gives a different date
    // at the next call, and the folder is listed again.
    const QDateTime modDate = QFileInfo(folder).lastModified();
    auto it = cache.listings.find(folder);
    if (it != cache.listings.end() && it->modDate == modDate)
        return *it;
    Listing listing;
    listing.modDate = modDate;
    listing.files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Names are joined in their encoded form, the same form the search in
    // restoreMetadataSearchForFile looks for.
    for (const QString& name : listing.files)
        listing.mashedFileNames += QFile::encodeName(name);
    cache.listings.insert(folder, listing);
    return listing;
}

QString localized(const char* key)
{
    return StringTables::localizedString(QString::fromUtf8(key));
}

} // namespace

QStringList XelvarBackup::cachedContentsOfDirectoryAtPath(const QString& folder)
{
    return cachedListing(folder).files;
}

QByteArray XelvarBackup::cachedContentsOfDirectoryAtPathAsString(const QString& folder)
{
    return cachedListing(folder).mashedFileNames;
}

int XelvarBackup::restoreMetadataFromBackupFileIfNeeded(const QString& backupPath)
{
    return restoreMetadataFromBackupDictIfNeeded(PropertyList::readFile(backupPath).value.toMap());
}

int XelvarBackup::restoreMetadataFromBackupDictIfNeeded(const QVariantMap& backupDict)
{
    if (backupDict.isEmpty())
        return 0;
    QString path = backupDict.value(QStringLiteral("bu_path")).toString();
    // The recorded path is preferred while something exists there; the alias is resolved only when
    // it does not.
    if (path.isEmpty() || !QFileInfo::exists(path))
        path = resolveAliasDataToPathFileIDFirst(backupDict.value(QStringLiteral("bu_alias")));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    const QVariantMap current = xelVarDictForPath(path);
    const QVariantMap stored = backupDict.value(QStringLiteral("xvDict")).toMap();
    if (current.isEmpty() && stored.isEmpty())
        return 0;
    if (backupDictsTheSame(current, stored))
        return 0;
    return restoreMetadataDict(backupDict, path);
}

void XelvarBackup::restoreAllMetadataOnBackgroundThread(bool tellUser)
{
    bool expected = false;
    // Claims the flag in one step, so of two simultaneous calls only one starts a thread. It is
    // set before the thread starts, so that appIsTerminating already waits for it.
    if (!XelvarState::sRestoreThreadIsBusy.compare_exchange_strong(expected, true)) {
        qWarning("meta data restore already running");
        return;
    }
    const bool started = startDetachedThread(QStringLiteral("XelvarRestore"), [tellUser] {
        restoreAllMetadata(tellUser);
        XelvarState::sRestoreThreadIsBusy.store(false);
    }, ThreadCounting::NotCounted);
    // No thread will clear the flag in this case; left set, it would block later restores and hold
    // up shut-down.
    if (!started)
        XelvarState::sRestoreThreadIsBusy.store(false);
}

int XelvarBackup::restoreAllMetadata(bool tellUser, std::chrono::milliseconds pause)
{
    int repaired = 0;
    // Goes from the present month backwards, so newer backups are applied first and the time
    // comparison then holds back older values.
    for (int n = 0; n < kRestoreAllMonths; ++n) {
        const QString folder = backupPathForMonthsBeforeNow(n);
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString& entry : entries) {
            const int restored = restoreMetadataFromBackupFileIfNeeded(folder + QLatin1Char('/') + entry);
            if (!tellUser && pause.count() > 0)
                std::this_thread::sleep_for(pause);
            // Checked after each backup, so that quitting waits for one entry and its pause at
            // most. The -1 also skips the message to the user.
            if (isTerminating())
                return -1;
            if (restored > 0)
                ++repaired;
        }
    }
    if (tellUser)
        tellUserRestoreFinished(repaired);
    return repaired;
}

QString XelvarBackup::restoreFinishedText(int count)
{
    if (count <= 0)
        return localized("No files needed to have meta data such as tags and ratings restored.");
    // The number is filled in after translation, so a translation can place it where its grammar
    // needs it.
    return localized("%1 files had meta data such as tags and ratings restored.").arg(count);
}

void XelvarBackup::tellUserRestoreFinished(int count)
{
    UserPrompts::current().alert(UserPrompts::AlertStyle::Informational, localized("Xelvar Restore Done"),
                                 restoreFinishedText(count));
}

bool XelvarBackup::restoreThreadIsBusy()
{
    return XelvarState::sRestoreThreadIsBusy.load();
}
