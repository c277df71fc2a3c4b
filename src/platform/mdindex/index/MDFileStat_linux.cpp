#include "platform/mdindex/index/MDFileStat.h"

#include "platform/files/FileStatus.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

// What the index reads of every entry: the stamp, the kind, and the two dates it keeps.
constexpr FileFields kIndexedFields = FileField::Type | FileField::Inode | FileField::Size | FileField::Modified
                                      | FileField::Changed | FileField::Born;

MDFileStat fromStatus(const FileStatus& status)
{
    MDFileStat result;
    result.kind = kindOfType(status.type);
    result.stamp = {status.size, status.modified.totalNanoseconds(), status.changed.totalNanoseconds(), status.device,
                    status.inode};
    result.modified = seconds(status.modified);
    // Without a birth time the oldest time the kernel keeps is the best guess of creation.
    result.created = status.born ? seconds(*status.born) : std::min(seconds(status.modified), seconds(status.changed));
    return result;
}

} // namespace

std::optional<MDFileStat> statPath(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::NotFollowed, FileFreshness::Cached);
    if (!status)
        return std::nullopt;
    return fromStatus(*status);
}

MDOpenFolder::MDOpenFolder(const QString& path)
{
    _fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_fd < 0) {
        _error = errno;
        return;
    }
    // The listing gets a descriptor of its own: closedir() closes it, while _fd stays for stat().
    const int listed = ::dup(_fd);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        _error = errno;
        if (listed >= 0)
            ::close(listed);
        return;
    }
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const auto offset = quint32(_names.size());
        _names.append(name, qsizetype(std::strlen(name)) + 1);
        _entries.push_back({QFile::decodeName(name), kindOfDirentType(entry->d_type), offset});
    }
    if (errno != 0)
        _error = errno;
    ::closedir(dir);
}

MDOpenFolder::~MDOpenFolder()
{
    if (_fd >= 0)
        ::close(_fd);
}

std::optional<MDFileStat> MDOpenFolder::stat(const MDDirEntry& entry) const
{
    const std::optional<FileStatus> status = FileStatus::at(_fd, _names.constData() + entry.nameOffset, kIndexedFields,
                                                            FileLinks::NotFollowed, FileFreshness::Cached);
    if (!status)
        return std::nullopt;
    return fromStatus(*status);
}
