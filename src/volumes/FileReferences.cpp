#include "volumes/FileReferences.h"

#include "volumes/AliasRecord.h"
#include "volumes/FileLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (GMT).
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The identity of the path itself, a final link not followed. Birth time where the file system
// keeps one.
bool identityOf(const QByteArray& path, FileIdentity* identity)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    identity->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    identity->inode = sx.stx_ino;
    identity->isFolder = S_ISDIR(sx.stx_mode);
    identity->birthKnown = sx.stx_mask & STATX_BTIME;
    identity->birthSeconds = identity->birthKnown ? sx.stx_btime.tv_sec : 0;
    identity->birthNanoseconds = identity->birthKnown ? sx.stx_btime.tv_nsec : 0;
    return true;
}

} // namespace

OSErr FSPathMakeRefOurWay(const QByteArray& path, FSRef* ref, bool* isFolder)
{
    if (path.isEmpty() || !ref)
        return paramErr;
    FileIdentity identity;
    if (!identityOf(path, &identity)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return fnfErr;
        return errno == EACCES ? afpAccessDenied : ioErr;
    }
    *ref = FSRef{QFile::decodeName(path), identity.device, identity.inode, identity.isFolder};
    if (isFolder)
        *isFolder = identity.isFolder;
    return noErr;
}

QString FSRefToPath(const FSRef& ref)
{
    return ref.isValid() ? ref.path : QString();
}

QString DestinationOfSymbolicLinkAtPath(const QString& path)
{
    const QByteArray fsPath = QFile::encodeName(path);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(fsPath.constData(), target.data(), size_t(target.size()));
    if (length <= 0)
        return {};
    target.truncate(length);
    if (target.startsWith('/'))
        return QFile::decodeName(target);
    const qsizetype slash = fsPath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : fsPath.left(slash + 1);
    return QFile::decodeName(folder + target);
}

QString ResolvePathIfSymbolicLinkOrAlias(const QString& path)
{
    // Mac alias files do not exist here: only links are followed, one step.
    QString target = DestinationOfSymbolicLinkAtPath(path);
    if (target.isNull())
        return path;
    if (target.size() > 2 && target.endsWith(QLatin1Char('/')))
        target.chop(1);
    return target;
}

double AccessDateOfFileCatInfo(const FSRef& ref)
{
    struct stat st;
    if (!ref.isValid() || ::lstat(QFile::encodeName(ref.path).constData(), &st) != 0)
        return 0.0;
    return double(st.st_atim.tv_sec) + double(st.st_atim.tv_nsec) / 1e9 - kSecondsFrom1970To2001;
}

QByteArray QWSimpleUtilsFiles::aliasDataForPath(const QString& path)
{
    FSRef ref;
    if (path.isEmpty() || FSPathMakeRefOurWay(QFile::encodeName(path), &ref) != noErr)
        return {};
    return aliasDataForFSRef(ref);
}

QByteArray QWSimpleUtilsFiles::aliasDataForFSRef(const FSRef& ref)
{
    AliasRecord record{{}, QFile::encodeName(ref.path)};
    if (!ref.isValid() || !identityOf(record.path, &record.identity))
        return {};
    return AliasRecords::encode(record);
}

QString QWSimpleUtilsFiles::resolveAliasDataToPath(const QByteArray& data, OSErr* error, bool withUI)
{
    OSErr ignored = noErr;
    OSErr& result = error ? *error : ignored;
    result = paramErr;
    if (data.isNull())
        return {};
    const QCoreApplication* app = QCoreApplication::instance();
    if (withUI && (!app || QThread::currentThread() != app->thread()))
        return {};
    const std::optional<AliasRecord> decoded = AliasRecords::decode(data);
    if (!decoded)
        return {};
    const AliasRecord& record = *decoded;
    // The place it was, when the same file is still there; else the same file where the index
    // last saw it or renamed beside it; else whatever now stands at that place (a folder the user
    // made again under the old name).
    FileIdentity identity;
    const bool stillThere = identityOf(record.path, &identity);
    if (stillThere && identity.isSameFile(record.identity)) {
        result = noErr;
        return QFile::decodeName(record.path);
    }
    const QString moved = FileLocator::findMovedFile(
        record.identity.device, record.identity.inode, QFile::decodeName(record.path), [&record](const QString& path) {
            FileIdentity candidate;
            return identityOf(QFile::encodeName(path), &candidate) && candidate.isSameFile(record.identity);
        });
    if (!moved.isNull()) {
        result = noErr;
        return moved;
    }
    if (stillThere && identity.isFolder == record.identity.isFolder) {
        result = noErr;
        return QFile::decodeName(record.path);
    }
    result = fnfErr;
    return {};
}

bool QWSimpleUtilsFiles::isSymLink(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void QWSimpleUtilsFiles::adjustModifictionDate(const QString& path)
{
    const QByteArray fsPath = QFile::encodeName(path);
    struct stat st;
    if (fsPath.isEmpty() || ::lstat(fsPath.constData(), &st) != 0)
        return;
    // The times are read from the path itself, so they are set on the path itself too.
    struct timespec times[2];
    times[0] = st.st_atim;
    times[0].tv_nsec = times[0].tv_nsec / 1000 * 1000;
    times[1] = st.st_mtim;
    times[1].tv_sec += 2;
    times[1].tv_nsec = times[1].tv_nsec / 1000 * 1000;
    ::utimensat(AT_FDCWD, fsPath.constData(), times, AT_SYMLINK_NOFOLLOW);
}

void QWSimpleUtilsFiles::time(const QDateTime& date, int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (year)
        *year = d.year();
    if (month)
        *month = d.month();
    if (day)
        *day = d.day();
    if (hour)
        *hour = t.hour();
    if (minute)
        *minute = t.minute();
    if (second)
        *second = t.second();
}
