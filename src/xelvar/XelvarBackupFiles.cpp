// Where backups live and how a backup file is named and filled.

#include "xelvar/XelvarBackup.h"

#include "xelvar/Xelvar.h"
#include "xelvar/XelvarAlias.h"

#include "volumes/FileLocator.h"
#include "platform/files/FileStatus.h"
#include "platform/paths/StandardFolders.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// These names are written into every stored alias. Changing "path" would make decodeAlias() reject
// the existing ones; changing the other two would make their numbers read as 0, so that no file
// matches by identity.
const QString kAliasPath = QStringLiteral("path");
const QString kAliasDevice = QStringLiteral("device");
const QString kAliasInode = QStringLiteral("inode");

QString olderBackupFolder()
{
    return StandardFolders::applicationSupport() + QStringLiteral("/Xelvar/backups");
}

// The first time a month folder is asked for, an older backup folder is carried over and left
// behind as a link, so programs that still look there find the backups.
void makeBackupFolderIfMissing()
{
    const QString folder = XelvarBackup::backupFolder();
    if (QFileInfo::exists(folder))
        return;
    // isDir() follows links, so a link has to be ruled out separately: renaming it would move only
    // the link and not the backups behind it.
    const QString older = olderBackupFolder();
    if (QFileInfo(older).isDir() && !QFileInfo(older).isSymLink())
        QDir().rename(older, folder);
    else
        QDir().mkpath(folder);
    // The first argument is the target and the second the link's name. The link is made for a new
    // folder too, and fails without effect if something still exists at the older path.
    QFile::link(folder, older);
}

// Inode numbers are unique only within one file system, so the two numbers are compared together.
// ok separates a file that could not be examined from real values.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool ok = false;
};

FileIdentity identityOf(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return {};
    return FileIdentity{status->device, status->inode, true};
}

} // namespace

namespace XelvarAlias {

// The numbers are stored as signed 64-bit integers and read back with toULongLong(), which
// restores the unsigned value even when the top bit is set.
QByteArray make(const QString& path)
{
    const FileIdentity identity = identityOf(path);
    if (!identity.ok)
        return {};
    const QVariantMap alias{{kAliasPath, path},
                            {kAliasDevice, QVariant::fromValue<qint64>(static_cast<qint64>(identity.device))},
                            {kAliasInode, QVariant::fromValue<qint64>(static_cast<qint64>(identity.inode))}};
    return PropertyList::encode(alias, PropertyList::Format::Binary);
}

namespace {

// Only the path is required. Data of another type, an undecodable list or one without a path gives
// an empty map, which the callers treat as "no alias".
QVariantMap decodeAlias(const QVariant& data)
{
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    const QVariantMap alias = PropertyList::decode(data.toByteArray()).value.toMap();
    if (alias.value(kAliasPath).toString().isEmpty())
        return {};
    return alias;
}

} // namespace

// Compares identity alone and ignores the recorded path: a renamed file still matches, while a new
// file saved in place of the old one does not, as its inode differs.
bool refersTo(const QVariant& aliasData, const QString& path)
{
    const QVariantMap alias = decodeAlias(aliasData);
    const FileIdentity identity = identityOf(path);
    if (alias.isEmpty() || !identity.ok)
        return false;
    return alias.value(kAliasDevice).toULongLong() == identity.device
        && alias.value(kAliasInode).toULongLong() == identity.inode;
}

QString resolve(const QVariant& aliasData, int16_t* osErr)
{
    constexpr int16_t paramErr = -50;
    constexpr int16_t fnfErr = -43;
    const QVariantMap alias = decodeAlias(aliasData);
    if (alias.isEmpty()) {
        if (osErr)
            *osErr = paramErr;
        return {};
    }
    const QString path = alias.value(kAliasPath).toString();
    const quint64 device = alias.value(kAliasDevice).toULongLong();
    const quint64 inode = alias.value(kAliasInode).toULongLong();
    // Passed to the search as well, so that a candidate can be checked against the recorded device
    // and inode and not just by its name.
    const auto isTheFile = [device, inode](const QString& candidate) {
        const FileIdentity identity = identityOf(candidate);
        return identity.ok && identity.device == device && identity.inode == inode;
    };
    // The file where it was; else where it went (moved to another folder or renamed); else
    // whatever file now has its path (a program that saves by writing a new file in its place).
    QString found = isTheFile(path) ? path : FileLocator::findMovedFile(device, inode, path, isTheFile);
    if (found.isNull() && identityOf(path).ok)
        found = path;
    if (osErr)
        *osErr = found.isNull() ? fnfErr : 0;
    return found;
}

} // namespace XelvarAlias

// The prefix without a colon covers both the value and the time attributes. The desktop's copies
// ("xdg.tags", "baloo.rating") match none of these and stay out of backups.
bool XelvarBackup::attributeKeyMeansBackup(const QString& attributeName)
{
    return attributeName.startsWith(QLatin1String("org.xelvarinfo"))
        || attributeName.startsWith(QLatin1String("kMDItemXV"))
        || attributeName.startsWith(QLatin1String("com.apple.metadata:kMDItem"));
}

// Narrower than attributeKeyMeansBackup(): a star rating is included in a backup, but writing one
// does not ask for it.
bool XelvarBackup::attributeKeyMeansAutomaticBackup(const QString& attributeName)
{
    return attributeName.contains(kMDItemXVUserTags);
}

// Keeps both ends, so the extension survives: a name of 41 characters loses only the middle one.
// Names that become equal this way are still told apart by the hash of the full name in
// calculateBackupFileName().
QString XelvarBackup::truncatedPathComponent(const QString& name)
{
    if (name.size() <= 40)
        return name;
    return name.left(20) + name.right(20);
}

QString XelvarBackup::hashString(const QString& string)
{
    // Existing backup files are named with this exact hash: bytes taken as signed values.
    const QByteArray bytes = string.normalized(QString::NormalizationForm_D).toUtf8();
    uint32_t h = 0;
    for (const char byte : bytes) {
        // A byte from 0x80 up is sign-extended, so 0xC3 subtracts 61 instead of adding 195. For
        // plain "ab" the steps are 97, then 97 * 16 + 98 = 1650.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
        // The top four bits are folded into bits 4 to 7 and then cleared. That keeps h below 2^28,
        // so the next shift by four loses nothing.
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return QString::number(h);
}

// The name depends on the path text alone: "/a/ab" gives "ab__1650__849.xvback", where 849 is the
// hash of "/a". The folder's hash keeps files of the same name in different folders apart.
QString XelvarBackup::calculateBackupFileName(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    // A file in the root folder hashes "/", while a bare name without a slash hashes the empty
    // string, which gives 0.
    const QString folder = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    return truncatedPathComponent(name) + QStringLiteral("__") + hashString(name) + QStringLiteral("__")
         + hashString(folder) + QStringLiteral(".xvback");
}

QString XelvarBackup::backupFolder()
{
    return StandardFolders::applicationSupport() + QStringLiteral("/Xelvar/backups.noindex");
}

QString XelvarBackup::backupPathForMonthsBefore(int n, const QDate& today)
{
    int month = today.month() - n;
    int year = today.year();
    // Each round borrows a year: 14 months before March 2024 starts at month -11 and ends at 1 in
    // 2023. The month is written without a leading zero.
    while (month < 1) {
        month += 12;
        --year;
    }
    return backupFolder() + QLatin1Char('/') + QString::number(year) + QLatin1Char('/') + QString::number(month);
}

// Makes the top backup folder but not the month's, so looking back over past months leaves no
// empty folders behind.
QString XelvarBackup::backupPathForMonthsBeforeNow(int n)
{
    makeBackupFolderIfMissing();
    return backupPathForMonthsBefore(n, QDate::currentDate());
}

QString XelvarBackup::currentBackupPath()
{
    const QString path = backupPathForMonthsBeforeNow(0);
    QDir().mkpath(path);
    return path;
}

// Within one month the same path gives the same file; in the next month it gets a new one. Asking
// for the path already creates the month's folder.
QString XelvarBackup::backupPathForItem(const QString& path)
{
    return currentBackupPath() + QLatin1Char('/') + calculateBackupFileName(path);
}

QByteArray XelvarBackup::aliasDataForPath(const QString& path)
{
    return XelvarAlias::make(path);
}

QString XelvarBackup::resolveAliasDataToPathFileIDFirst(const QVariant& data, int16_t* osErr)
{
    return XelvarAlias::resolve(data, osErr);
}

QVariantMap XelvarBackup::xelVarDictForPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    QVariantMap attributes;
    for (const QString& name : ExtendedAttributes::list(path).names) {
        if (!attributeKeyMeansBackup(name))
            continue;
        // No error is asked for, so an attribute that is unreadable, oversized or undecodable is
        // left out and the others are still backed up.
        const QVariant value = Xelvar::getXAttr(name, path);
        if (value.isValid())
            attributes.insert(name, value);
    }
    return attributes;
}

QVariantMap XelvarBackup::backupDictForPath(const QString& path)
{
    const QVariantMap attributes = xelVarDictForPath(path);
    // A file whose tags were cleared through setXAttrMetaData() still has its time stamp, so it is
    // not empty here and the cleared state gets backed up.
    if (attributes.isEmpty())
        return {};
    QVariantMap dict{{QStringLiteral("xvDict"), attributes},
                     {QStringLiteral("bu_path"), path},
                     {QStringLiteral("bu_date"), QDateTime::currentDateTimeUtc()}};
    const QByteArray alias = aliasDataForPath(path);
    // Without an alias the dictionary is still returned, and bu_path is then the only thing that
    // leads back to the file.
    if (!alias.isEmpty())
        dict.insert(QStringLiteral("bu_alias"), alias);
    return dict;
}
