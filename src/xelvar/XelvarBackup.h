#pragma once

// XelvarBackup: the backups of the tagging library and the restore from them.
//
// Every successful write of a user-tags attribute asks for a backup of the file: one XML property
// list per file and month under $XDG_DATA_HOME/Xelvar/backups.noindex/<year>/<month>/, holding
// every tagging attribute of the file ("xvDict"), an alias of it ("bu_alias"), its path
// ("bu_path") and the time ("bu_date"). Backups are written on the backup thread (made on first
// request, lives until the process ends): the first 0.2 s after a request, the next 0.03 s apart,
// one per path however often it was asked for. Pending requests are counted from the requesting
// thread, so backupThreadIsBusy() is true from the moment backupMetadata() returns.
//
// Restore puts attributes back from those files: automatically before a file's tags or rating are
// read (a file never stamped by the library), or in bulk over 36 months on a detached thread.
// Class methods only; all may be called on any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <cstdint>

class XelvarBackup {
public:
    XelvarBackup() = delete;

    // --- Backups -------------------------------------------------------------------------------
    static void backupMetadata(const QString& path);      // returns at once
    static bool backupMetadataNow(const QString& path);   // writes on the calling thread; true when written
    static QVariantMap backupDictForPath(const QString& path);   // empty when nothing to back up
    static QVariantMap xelVarDictForPath(const QString& path);

    static bool attributeKeyMeansBackup(const QString& attributeName);
    static bool attributeKeyMeansAutomaticBackup(const QString& attributeName);

    static QString calculateBackupFileName(const QString& path);
    static QString truncatedPathComponent(const QString& name);
    static QString hashString(const QString& string);   // ELF hash over signed bytes of the NFD UTF-8 form

    static QString backupFolder();                        // .../Xelvar/backups.noindex
    static QString backupPathForMonthsBeforeNow(int n);   // n = 0: the current month
    static QString backupPathForMonthsBefore(int n, const QDate& today);
    static QString currentBackupPath();                   // made when missing
    static QString backupPathForItem(const QString& path);

    // An alias here is a small property list (path, device, inode, creation time) that finds the
    // file again by its inode when it was moved within its volume.
    static QByteArray aliasDataForPath(const QString& path);
    // osErr: 0 on success, -50 when data is not alias data, -43 (file not found) otherwise.
    static QString resolveAliasDataToPathFileIDFirst(const QVariant& data, int16_t* osErr = nullptr);

    static bool backupThreadIsBusy();
    static bool xelVarThreadIsBusy();
    // The last step of shut-down: sets the library's terminating flag, then waits while backups or
    // a restore of all are pending, up to maxWait.
    static void appIsTerminating(std::chrono::milliseconds maxWait = std::chrono::seconds(30));
    static bool isTerminating();

    // Backup files written by this process (successful writes).
    static int64_t backupsWritten();
    // Delays of the backup thread; also re-arms a backup already waiting. For tests and benchmarks.
    static void setBackupDelays(std::chrono::milliseconds firstDelay, std::chrono::milliseconds nextDelay);
    // Blocks until no backup is pending, up to maxWait; true when drained.
    static bool waitForBackups(std::chrono::milliseconds maxWait);

    // --- Restore -------------------------------------------------------------------------------
    static void restoreMetadata(const QString& path, double delaySeconds = 0);
    static void restoreMetadataSearchForFile(const QString& path, double delaySeconds);
    static bool restoreMetadataFromBackupFile(const QString& backupPath, const QString& toFile, double delaySeconds);
    static int restoreMetadataDict(const QVariantMap& backupDict, const QString& toFile);
    static int restoreOldMetadataKey(const QString& key, const QVariantMap& xvDict, const QString& toFile);
    static int restoreMetadataFromBackupFileIfNeeded(const QString& backupPath);
    static int restoreMetadataFromBackupDictIfNeeded(const QVariantMap& backupDict);
    static bool backupDictsTheSame(const QVariantMap& one, const QVariantMap& two);
    static bool hasTagsOrRatingsSet(const QString& path);

    static QDateTime modDateOfFile(const QString& path);        // 2001-01-01 UTC when unreadable
    static QDateTime creationDateOfFile(const QString& path);   // likewise
    static bool modDateOfFileIsAfterCreationDateOf(const QString& a, const QString& b);

    static QStringList cachedContentsOfDirectoryAtPath(const QString& folder);
    static QByteArray cachedContentsOfDirectoryAtPathAsString(const QString& folder);

    static void copyTagsFromOldKeyTokMDItemXVIfNeeded(const QString& path);

    // Starts the restore of all on a detached thread unless one runs.
    static void restoreAllMetadataOnBackgroundThread(bool tellUser);
    // The thread body; returns the number of files that got an attribute back (-1 when stopped by
    // termination). Without telling the user it pauses after every backup file, to stay light.
    static int restoreAllMetadata(bool tellUser, std::chrono::milliseconds pause = std::chrono::milliseconds(50));
    static void tellUserRestoreFinished(int count);
    static QString restoreFinishedText(int count);
    static bool restoreThreadIsBusy();

    // --- Upgrade (XelvarUpgrade.cpp) ---------------------------------------------------------
    // Starts, once per process, the operation that carries tags from the old key over to
    // kMDItemXVUserTags on every file the index finds with the old key alone; later calls do
    // nothing.
    static void upgradeXelvarTokMDItemXV();
};
