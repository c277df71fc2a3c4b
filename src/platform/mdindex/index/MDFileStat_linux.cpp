#include "platform/mdindex/index/MDFileStat.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

MDFileKind kindOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return MDFileKind::File;
    if (S_ISDIR(mode))
        return MDFileKind::Folder;
    if (S_ISLNK(mode))
        return MDFileKind::Link;
    return MDFileKind::Other;
}

MDFileKind kindOfDirentType(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return MDFileKind::File;
    case DT_DIR:
        return MDFileKind::Folder;
    case DT_LNK:
        return MDFileKind::Link;
    case DT_UNKNOWN:
        return MDFileKind::Unknown;
    default:
        return MDFileKind::Other;
    }
}

qint64 nanoseconds(const struct statx_timestamp& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double seconds(const struct statx_timestamp& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

std::optional<MDFileStat> statPath(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct statx sx {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_INO;
    if (::statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, mask, &sx) != 0)
        return std::nullopt;
    MDFileStat result;
    result.kind = kindOfMode(sx.stx_mode);
    result.stamp = {qint64(sx.stx_size), nanoseconds(sx.stx_mtime), nanoseconds(sx.stx_ctime),
                    quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)), quint64(sx.stx_ino)};
    result.modified = seconds(sx.stx_mtime);
    // Without a birth time the oldest time the kernel keeps is the best guess of creation.
    result.created = (sx.stx_mask & STATX_BTIME) ? seconds(sx.stx_btime)
                                                 : std::min(seconds(sx.stx_mtime), seconds(sx.stx_ctime));
    return result;
}

std::vector<MDDirEntry> listFolder(const QString& folder, int* error)
{
    std::vector<MDDirEntry> entries;
    *error = 0;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        *error = errno;
        return entries;
    }
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entries.push_back({QFile::decodeName(name), kindOfDirentType(entry->d_type)});
    }
    if (errno != 0)
        *error = errno;
    ::closedir(dir);
    return entries;
}
