/*
 * Turns paths into file identities and back, and reads or changes links and file times. Making a
 * reference, writing an alias record and resolving one all go through identityOf, so they compare
 * files by the same facts. Resolving decodes the record, checks the recorded place, then hands the
 * search to FileLocator with a test built on that same identity.
 */
#include "volumes/FileReferences.h"

#include "volumes/AliasRecord.h"
#include "volumes/FileLocator.h"
#include "platform/files/FileOperations.h"
#include "platform/files/FileStatus.h"
#include "platform/files/ReferenceDate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>

namespace {


// The identity of the path itself, a final link not followed. Birth time where the file system
// keeps one.
bool identityOf(const QByteArray& path, FileIdentity* identity)
{
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return false;
    identity->device = status->device;
    identity->inode = status->inode;
    identity->isFolder = status->isFolder();
    identity->birthKnown = status->born.has_value();
    identity->birthSeconds = status->born ? status->born->seconds : 0;
    identity->birthNanoseconds = status->born ? status->born->nanoseconds : 0;
    return true;
}

} // namespace

OSErr FSPathMakeRefOurWay(const QByteArray& path, FSRef* ref, bool* isFolder)
{
    if (path.isEmpty() || !ref)
        return paramErr;
    FileIdentity identity;
    if (!identityOf(path, &identity)) {
        // errno still belongs to the failed status call here; a call put in between could
        // overwrite it and change the error returned.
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

// The joined path is not normalised: a link "/a/b" that stores "../c" gives "/a/../c". A link
// given as a bare name has no folder part, so its relative target comes back as stored.
QString DestinationOfSymbolicLinkAtPath(const QString& path)
{
    const QByteArray fsPath = QFile::encodeName(path);
    const std::optional<QByteArray> target = FileOperations::readLink(fsPath);
    if (!target || target->isEmpty())
        return {};
    if (target->startsWith('/'))
        return QFile::decodeName(*target);
    const qsizetype slash = fsPath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : fsPath.left(slash + 1);
    return QFile::decodeName(folder + *target);
}

QString ResolvePathIfSymbolicLinkOrAlias(const QString& path)
{
    // Mac alias files do not exist here: only links are followed, one step.
    QString target = DestinationOfSymbolicLinkAtPath(path);
    if (target.isNull())
        return path;
    // The size test keeps the root "/" from becoming an empty path. "/a/" turns into "/a", while a
    // two-character target such as "a/" stays as it is.
    if (target.size() > 2 && target.endsWith(QLatin1Char('/')))
        target.chop(1);
    return target;
}

double AccessDateOfFileCatInfo(const FSRef& ref)
{
    const std::optional<FileStatus> status = ref.isValid() ? FileStatus::of(ref.path) : std::nullopt;
    if (!status)
        return 0.0;
    // Moves the zero point from 1970 to 2001, so an access before 2001 gives a negative number.
    return status->accessed.totalSeconds() - kCFAbsoluteTimeIntervalSince1970;
}

QByteArray QWSimpleUtilsFiles::aliasDataForPath(const QString& path)
{
    FSRef ref;
    if (path.isEmpty() || FSPathMakeRefOurWay(QFile::encodeName(path), &ref) != noErr)
        return {};
    return aliasDataForFSRef(ref);
}

// The identity is read afresh from the path, not copied from ref: if another file has taken that
// path since ref was made, the record describes the new one.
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
    // Set ahead of the checks, so each early return below reports paramErr without setting it
    // again.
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
    // When either side lacks a birth time, isSameFile settles for equal device and inode.
    if (stillThere && identity.isSameFile(record.identity)) {
        result = noErr;
        return QFile::decodeName(record.path);
    }
    const QString moved = FileLocator::findMovedFile(
        record.identity.device, record.identity.inode, QFile::decodeName(record.path), [&record](const QString& path) {
            // Each candidate is examined on disk, so a path that has vanished or now holds another
            // file is turned down.
            FileIdentity candidate;
            return identityOf(QFile::encodeName(path), &candidate) && candidate.isSameFile(record.identity);
        });
    if (!moved.isNull()) {
        result = noErr;
        return moved;
    }
    // Reached only after the search has failed, so a replacement never wins over the moved
    // original. The kinds must match: a plain file now standing where a folder was recorded ends
    // in fnfErr.
    if (stillThere && identity.isFolder == record.identity.isFolder) {
        result = noErr;
        return QFile::decodeName(record.path);
    }
    result = fnfErr;
    return {};
}

bool QWSimpleUtilsFiles::isSymLink(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path);
    return status && status->isSymLink();
}

void QWSimpleUtilsFiles::adjustModifictionDate(const QString& path)
{
    const QByteArray fsPath = QFile::encodeName(path);
    const std::optional<FileStatus> status = FileStatus::of(fsPath);
    if (!status)
        return;
    // The times are read from the path itself, so they are set on the path itself too.
    FileTime accessed = status->accessed;
    // Integer division cuts to whole microseconds: 1234567 ns becomes 1234000 ns.
    accessed.nanoseconds = accessed.nanoseconds / 1000 * 1000;
    FileTime modified = status->modified;
    modified.seconds += 2;
    modified.nanoseconds = modified.nanoseconds / 1000 * 1000;
    FileOperations::setTimes(fsPath, accessed, modified, FileLinks::NotFollowed);
}

void QWSimpleUtilsFiles::time(const QDateTime& date, int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    // Converted once, before the split, so the six fields agree: 23:30 UTC on 31 December is 0:30
    // on 1 January of the next year at UTC+1.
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
