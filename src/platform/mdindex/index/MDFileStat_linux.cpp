#include "platform/mdindex/index/MDFileStat.h"

#include "platform/files/FileStatus.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>

namespace {

MDFileKind kindOfType(FileStatus::Type type)
{
    switch (type) {
    case FileStatus::Type::Regular:
        return MDFileKind::File;
    case FileStatus::Type::Folder:
        return MDFileKind::Folder;
    case FileStatus::Type::SymLink:
        return MDFileKind::Link;
    case FileStatus::Type::Other:
        break;
    }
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

double seconds(const FileTime& t)
{
    return double(t.seconds) + double(t.nanoseconds) / 1e9;
}

} // namespace

std::optional<MDFileStat> statPath(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::NotFollowed, FileFreshness::Cached);
    if (!status)
        return std::nullopt;
    MDFileStat result;
    result.kind = kindOfType(status->type);
    result.stamp = {status->size, status->modified.totalNanoseconds(), status->changed.totalNanoseconds(), status->device,
                    status->inode};
    result.modified = seconds(status->modified);
    // Without a birth time the oldest time the kernel keeps is the best guess of creation.
    result.created = status->born ? seconds(*status->born)
                                  : std::min(seconds(status->modified), seconds(status->changed));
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
