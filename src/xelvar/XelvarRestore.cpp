// Restore of one file from its backups, the two-second merge rule and the old-key carry-over.

#include "xelvar/XelvarBackup.h"
#include "xelvar/XelvarState.h"

#include "xelvar/Xelvar.h"
#include "xelvar/XelvarAlias.h"

#include "platform/plist/PropertyList.h"

#include <QFileInfo>
#include <QThread>

#include <cmath>

using XelvarState::kSpotlightPrefix;
using XelvarState::kXelvarPrefix;
using XelvarState::kXelvarTimePrefix;

namespace {

// Brings metadata back from backup files to a single file. The search tries the monthly folders in
// turn, a check of path and alias decides whether a backup belongs to the file, and the merge then
// goes key by key, comparing the time stored beside each value on the file and in the backup.
// Values under the older key names take a separate route that fills gaps without comparing times.
// The comparison of whole dictionaries and the date helpers serve the same decisions.
const QString kOldValuePrefix = QStringLiteral("org.xelvarinfo:kXV");

constexpr double kSameTimeSeconds = 2.0;
constexpr int kAutomaticRestoreMonths = 12;

// Stands in for a missing time, so that a real time on the other side wins the comparison.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Only a value stored as a date counts; a string that could be converted to one gives the
// fallback.
QDateTime dateOr(const QVariant& value, const QDateTime& fallback)
{
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : fallback;
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// exists() follows links, so the second test is what lets a link with a missing target count as
// present.
bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && (info.exists() || info.isSymLink());
}

// Cuts by length alone and does not check that name starts with prefix; the caller has to know
// that.
QString replacePrefix(const QString& name, const QString& prefix, const QString& replacement)
{
    return replacement + name.mid(prefix.size());
}

bool hasAttribute(const QString& path, const QString& name)
{
    return Xelvar::getXAttr(name, path).isValid();
}

// Writes that fail are not counted: a file that did not get its value back was not restored.
bool restoreAttribute(const QVariant& value, const QString& name, const QString& path)
{
    return !Xelvar::setXAttr(value, name, path).has_value();
}

} // namespace

// Looks at the time attributes, not the values, so a file whose value is gone but whose time
// remains still counts as set and is left alone by restoreMetadata.
bool XelvarBackup::hasTagsOrRatingsSet(const QString& path)
{
    return hasAttribute(path, Xelvar::xelvarTimeKey(kMDItemStarRating))
        || hasAttribute(path, Xelvar::xelvarTimeKey(kMDItemXVUserTags));
}

void XelvarBackup::restoreMetadata(const QString& path, double delaySeconds)
{
    if (!fileExists(path) || hasTagsOrRatingsSet(path))
        return;
    restoreMetadataSearchForFile(path, delaySeconds);
}

void XelvarBackup::restoreMetadataSearchForFile(const QString& path, double delaySeconds)
{
    const QString name = calculateBackupFileName(path);
    for (int n = 0; n < kAutomaticRestoreMonths; ++n) {
        if (restoreMetadataFromBackupFile(backupPathForMonthsBeforeNow(n) + QLatin1Char('/') + name, path, delaySeconds))
            return;
    }
    // The delay is also a switch: without one, the search ends after the exact names and skips the
    // costly pass through whole folders.
    if (delaySeconds <= 0)
        return;

    // A file moved to another folder has its backups under the old folder's hash.
    const QString shortName = truncatedPathComponent(QFileInfo(path).fileName());
    const QByteArray shortBytes = QFile::encodeName(shortName);
    for (int n = 0; n < kAutomaticRestoreMonths; ++n) {
        const QString folder = backupPathForMonthsBeforeNow(n);
        // A quick test on all names joined together. It can match across the border of two names,
        // so each entry is tested again below.
        if (!cachedContentsOfDirectoryAtPathAsString(folder).contains(shortBytes))
            continue;
        for (const QString& entry : cachedContentsOfDirectoryAtPath(folder)) {
            if (entry.contains(shortName) && restoreMetadataFromBackupFile(folder + QLatin1Char('/') + entry, path, delaySeconds))
                return;
        }
    }
}

// True means that the search may stop, not that something was written: a backup that belongs to an
// earlier file of the same name also returns true.
bool XelvarBackup::restoreMetadataFromBackupFile(const QString& backupPath, const QString& toFile, double delaySeconds)
{
    const QVariantMap dict = PropertyList::readFile(backupPath).value.toMap();
    if (dict.isEmpty())
        return false;
    const QVariant alias = dict.value(QStringLiteral("bu_alias"));
    // The file itself first, as the alias's file ID would find it; then the recorded path.
    const QString resolved = XelvarAlias::refersTo(alias, toFile) ? toFile : resolveAliasDataToPathFileIDFirst(alias);
    const QString stored = dict.value(QStringLiteral("bu_path")).toString();

    if (toFile == stored) {
        // The path matches but the alias leads to another file: the original was moved and this
        // one took its place, so the backup is not for it. An alias that resolves to nothing does
        // not count against the path, and bundles ending in "app" are exempt.
        if (QFileInfo(toFile).suffix() != QLatin1String("app") && !resolved.isEmpty() && toFile != resolved)
            return false;
    } else if (toFile == resolved) {
        // A backup older than the file belongs to an earlier file of that name.
        if (!modDateOfFileIsAfterCreationDateOf(backupPath, toFile))
            return true;
    } else {
        return false;
    }

    // Waits only once a backup has matched, and blocks the calling thread. A delay of 0.5 becomes
    // 500000 microseconds.
    if (delaySeconds > 0)
        QThread::usleep(static_cast<unsigned long>(delaySeconds * 1e6));
    restoreMetadataDict(dict, toFile);
    return true;
}

// Returns how many values were written; their Spotlight copies and times are not counted.
int XelvarBackup::restoreMetadataDict(const QVariantMap& backupDict, const QString& toFile)
{
    const QVariantMap xvDict = backupDict.value(QStringLiteral("xvDict")).toMap();
    int count = 0;
    for (auto it = xvDict.cbegin(); it != xvDict.cend(); ++it) {
        const QString& key = it.key();
        if (key.startsWith(kOldValuePrefix)) {
            count += restoreOldMetadataKey(key, xvDict, toFile);
            continue;
        }
        if (!key.startsWith(kXelvarPrefix) || !it.value().isValid())
            continue;
        const QString timeKey = replacePrefix(key, kXelvarPrefix, kXelvarTimePrefix);
        const QString spotKey = replacePrefix(key, kXelvarPrefix, kSpotlightPrefix);

        const QDateTime fileTime = dateOr(Xelvar::getXAttr(timeKey, toFile), distantPast());
        const QVariant backupTimeValue = xvDict.value(timeKey);
        const QDateTime backupTime = dateOr(backupTimeValue, distantPast());
        // Positive when the backup is newer. With the file at 10:00:05 and the backup at 10:00:00,
        // d is -5 and the file's value stays. At -1 the two count as equal and the value is
        // written only if the file lacks it. At 5 the backup wins. With both times missing, d is
        // 0.
        const double d = secondsBetween(fileTime, backupTime);
        if (d <= -kSameTimeSeconds)
            continue;
        if (std::fabs(d) < kSameTimeSeconds && hasAttribute(toFile, key))
            continue;

        // The value goes first: if it can't be written, the file's time stays as it was and does
        // not vouch for a value that never arrived.
        if (!restoreAttribute(it.value(), key, toFile))
            continue;
        ++count;
        if (xvDict.contains(spotKey))
            restoreAttribute(it.value(), spotKey, toFile);
        // Writes the backup's own time rather than the present one, so that an old value does not
        // look newly set in later merges.
        if (backupTimeValue.typeId() == QMetaType::QDateTime)
            restoreAttribute(backupTime, timeKey, toFile);
    }
    return count;
}

int XelvarBackup::restoreOldMetadataKey(const QString& key, const QVariantMap& xvDict, const QString& toFile)
{
    const QVariant value = xvDict.value(key);
    if (!value.isValid())
        return 0;
    // For example, "org.xelvarinfo:kXVUserTags" becomes "org.xelvarinfo:kMDItemXVUserTags". A
    // value already under the new name is kept, whatever the times say.
    const QString newKey = replacePrefix(key, kOldValuePrefix, QStringLiteral("org.xelvarinfo:kMDItemXV"));
    if (hasAttribute(toFile, newKey))
        return 0;
    const QString newTime = replacePrefix(newKey, kXelvarPrefix, kXelvarTimePrefix);
    const QString newSpot = replacePrefix(key, kOldValuePrefix, QStringLiteral("com.apple.metadata:kMDItemXV"));

    // The file's own copy survived while its value attribute is gone: it is the newer truth.
    const QVariant survivingCopy = Xelvar::getXAttr(newSpot, toFile);
    if (survivingCopy.isValid()) {
        if (!restoreAttribute(survivingCopy, newKey, toFile))
            return 0;
        // Stamped with the present time, so that later merges rank this value above those in older
        // backups.
        restoreAttribute(QDateTime::currentDateTimeUtc(), newTime, toFile);
        return 1;
    }
    if (!restoreAttribute(value, newKey, toFile))
        return 0;
    // A Spotlight copy is made only if the backup held one under the old name.
    if (xvDict.contains(replacePrefix(key, kXelvarPrefix, kSpotlightPrefix)))
        restoreAttribute(value, newSpot, toFile);
    const QVariant oldTime = xvDict.value(replacePrefix(key, kXelvarPrefix, kXelvarTimePrefix));
    if (oldTime.typeId() == QMetaType::QDateTime)
        restoreAttribute(oldTime, newTime, toFile);
    return 1;
}

bool XelvarBackup::backupDictsTheSame(const QVariantMap& one, const QVariantMap& two)
{
    if (one.size() != two.size())
        return false;
    // With equal sizes, finding each key of one in two proves that the key sets match. Dates up to
    // two seconds apart count as equal; dates nested inside lists or maps get no such leeway.
    for (auto it = one.cbegin(); it != one.cend(); ++it) {
        const auto other = two.constFind(it.key());
        if (other == two.cend())
            return false;
        const bool bothDates = it.value().typeId() == QMetaType::QDateTime && other.value().typeId() == QMetaType::QDateTime;
        if (bothDates && std::fabs(secondsBetween(it.value().toDateTime(), other.value().toDateTime())) <= kSameTimeSeconds)
            continue;
        if (it.value() != other.value())
            return false;
    }
    return true;
}

void XelvarBackup::copyTagsFromOldKeyTokMDItemXVIfNeeded(const QString& path)
{
    const QVariant oldTimeValue = Xelvar::getXAttr(Xelvar::xelvarTimeKey(kXVUserTags), path);
    if (oldTimeValue.typeId() != QMetaType::QDateTime)
        return;
    const QDateTime oldTime = oldTimeValue.toDateTime();
    const QDateTime newTime = dateOr(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemXVUserTags), path), distantPast());
    // Copies only when the old key is newer by two seconds or more. New tags at 12:00:00 and old
    // ones at 12:00:01 change nothing; old ones at 12:00:03 are copied. Missing new tags have the
    // distant past as their time, so the old ones win.
    if (secondsBetween(newTime, oldTime) < kSameTimeSeconds)
        return;
    const QVariant oldTags = Xelvar::getXAttr(Xelvar::xelvarKey(kXVUserTags), path);
    if (oldTags == Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), path))
        return;
    Xelvar::setXAttr(oldTags, Xelvar::xelvarKey(kMDItemXVUserTags), path);
    Xelvar::setXAttr(oldTags, Xelvar::spotlightKey(kMDItemXVUserTags), path);
    // Carries the old time over, so the next call finds no difference and stops at the time test.
    Xelvar::setXAttr(oldTime, Xelvar::xelvarTimeKey(kMDItemXVUserTags), path);
}

QDateTime XelvarBackup::modDateOfFile(const QString& path)
{
    const QDateTime date = QFileInfo(path).lastModified();
    return date.isValid() ? date : QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime XelvarBackup::creationDateOfFile(const QString& path)
{
    const QDateTime date = QFileInfo(path).birthTime();
    // Some file systems record no creation time. The fixed early date then lets a backup modified
    // since 2001 pass the age check.
    return date.isValid() ? date : QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

bool XelvarBackup::modDateOfFileIsAfterCreationDateOf(const QString& a, const QString& b)
{
    return modDateOfFile(a) >= creationDateOfFile(b);
}
