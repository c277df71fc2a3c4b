/*
 * Reads a file's status with statx and turns it into a FileStatus, for a path or for a name inside
 * an open folder. Both ways in reject an empty name, then share examine(), which falls back to
 * fstatat when the kernel lacks statx or the answer misses a field that was asked for. Failures
 * come back as nothing, with errno holding the cause.
 */
#include "platform/files/FileStatus.h"

#include <QFile>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The birth time is left out, so this set names only what fstatat can supply too; of() adds it
// separately.
constexpr FileFields kAllFields = FileField::Type | FileField::Permissions | FileField::Owner | FileField::Inode
                                  | FileField::Size | FileField::Accessed | FileField::Modified | FileField::Changed;

constexpr std::pair<FileField, unsigned> kStatxBits[] = {
    {FileField::Type, STATX_TYPE},   {FileField::Permissions, STATX_MODE}, {FileField::Owner, STATX_UID},
    {FileField::Inode, STATX_INO},   {FileField::Size, STATX_SIZE},        {FileField::Accessed, STATX_ATIME},
    {FileField::Modified, STATX_MTIME}, {FileField::Changed, STATX_CTIME},
};

// The statx bits of the fields asked for; the birth time apart, since a file system without one
// leaves it out rather than failing.
unsigned statxMask(FileFields fields)
{
    unsigned mask = 0;
    for (const auto& [field, bit] : kStatxBits) {
        if (fields & field)
            mask |= bit;
    }
    return mask;
}

// Pipes, sockets and devices all come out as Other.
FileStatus::Type typeOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return FileStatus::Type::Regular;
    if (S_ISDIR(mode))
        return FileStatus::Type::Folder;
    if (S_ISLNK(mode))
        return FileStatus::Type::SymLink;
    return FileStatus::Type::Other;
}

FileTime timeOf(const struct statx_timestamp& t)
{
    return {qint64(t.tv_sec), quint32(t.tv_nsec)};
}

FileTime timeOf(const struct timespec& t)
{
    return {qint64(t.tv_sec), quint32(t.tv_nsec)};
}

// The result has no birth time, since struct stat carries none on Linux.
std::optional<FileStatus> fromStat(int folderFd, const char* path, int flags)
{
    struct stat st {};
    if (::fstatat(folderFd, path, &st, flags) != 0)
        return std::nullopt;
    FileStatus status;
    status.type = typeOfMode(st.st_mode);
    // Drops the type bits: mode 0100644 leaves 0644.
    status.permissions = st.st_mode & 07777;
    status.owner = st.st_uid;
    status.device = quint64(st.st_dev);
    status.inode = quint64(st.st_ino);
    status.size = qint64(st.st_size);
    status.accessed = timeOf(st.st_atim);
    status.modified = timeOf(st.st_mtim);
    status.changed = timeOf(st.st_ctim);
    return status;
}

std::optional<FileStatus> examine(int folderFd, const char* path, FileFields fields, FileLinks links,
                                  FileFreshness freshness)
{
    const int linkFlag = links == FileLinks::NotFollowed ? AT_SYMLINK_NOFOLLOW : 0;
    const int syncFlag = freshness == FileFreshness::Cached ? AT_STATX_DONT_SYNC : AT_STATX_SYNC_AS_STAT;
    // Holds only the fields that must be present in the answer. The birth time is added to the
    // request but not to this mask, so its absence never causes a second call.
    const unsigned needed = statxMask(fields);
    struct statx sx {};
    if (::statx(folderFd, path, linkFlag | syncFlag, needed | (fields & FileField::Born ? STATX_BTIME : 0), &sx) != 0) {
        // Kernels before 4.11, and sandboxes that filter the call, have no statx.
        return errno == ENOSYS ? fromStat(folderFd, path, linkFlag) : std::nullopt;
    }
    // A file system may leave fields out (the mask says which); stat fills them in.
    if ((sx.stx_mask & needed) != needed) {
        // If size and modification time were asked for and the mask lacks STATX_MTIME, all fields
        // are read afresh by fstatat rather than mixed from two calls. Only a birth time that
        // statx did give is carried over. An error here makes the whole result nothing.
        std::optional<FileStatus> status = fromStat(folderFd, path, linkFlag);
        if (status && (sx.stx_mask & STATX_BTIME))
            status->born = timeOf(sx.stx_btime);
        return status;
    }
    FileStatus status;
    // Fields are copied whether asked for or not, so a caller of at() may rely only on those it
    // named and on the device, which statx fills regardless of the mask.
    status.type = typeOfMode(sx.stx_mode);
    status.permissions = sx.stx_mode & 07777;
    status.owner = sx.stx_uid;
    // statx splits the device number; joined again it equals st_dev, so identities compare the
    // same whichever call supplied them.
    status.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    status.inode = sx.stx_ino;
    status.size = qint64(sx.stx_size);
    status.accessed = timeOf(sx.stx_atime);
    status.modified = timeOf(sx.stx_mtime);
    status.changed = timeOf(sx.stx_ctime);
    if (sx.stx_mask & STATX_BTIME)
        status.born = timeOf(sx.stx_btime);
    return status;
}

} // namespace

std::optional<FileStatus> FileStatus::of(const QString& path, FileLinks links, FileFreshness freshness)
{
    return of(QFile::encodeName(path), links, freshness);
}

std::optional<FileStatus> FileStatus::of(const QByteArray& path, FileLinks links, FileFreshness freshness)
{
    // No system call has run yet, so errno is set here to keep the promise that it explains an
    // empty result.
    if (path.isEmpty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    // AT_FDCWD makes a relative path start from the process's working folder; an absolute one
    // ignores it.
    return examine(AT_FDCWD, path.constData(), kAllFields | FileField::Born, links, freshness);
}

std::optional<FileStatus> FileStatus::at(int folderFd, const char* name, FileFields fields, FileLinks links,
                                         FileFreshness freshness)
{
    // An empty name would stat the folder itself (or fail, by kernel), never an entry of it.
    if (name == nullptr || *name == 0) {
        errno = ENOENT;
        return std::nullopt;
    }
    return examine(folderFd, name, fields, links, freshness);
}
