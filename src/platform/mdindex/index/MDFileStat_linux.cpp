#include "platform/mdindex/index/MDFileStat.h"

#include "platform/files/FileStatus.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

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

// Big enough for a folder of a few hundred entries in one call.
constexpr size_t kListingBufferSize = 32 * 1024;

// The room of the last folder a thread listed, which the next one takes over: a walk lists folder
// after folder, and room made and freed for each is allocator work per folder for nothing.
struct ListingRoom {
    QByteArray names;
    std::vector<MDDirEntry> entries;
};
thread_local ListingRoom tSpareRoom;

double seconds(const FileTime& t)
{
    return double(t.seconds) + double(t.nanoseconds) / 1e9;
}

} // namespace

MDFileStat statOfStatus(const FileStatus& status)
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

std::optional<MDFileStat> statPath(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::NotFollowed, FileFreshness::Cached);
    if (!status)
        return std::nullopt;
    return statOfStatus(*status);
}

MDOpenFolder::MDOpenFolder(const QString& path)
{
    _names.swap(tSpareRoom.names);
    _entries.swap(tSpareRoom.entries);
    _fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_fd < 0) {
        _error = errno;
        return;
    }
    // Read straight from the kernel into room each thread keeps: opendir() allocates 32 KB and
    // takes a second descriptor per folder. Entries are then stat'ed by name relative to _fd,
    // which the read position does not touch.
    thread_local std::unique_ptr<char[]> buffer(new char[kListingBufferSize]);
    for (;;) {
        const ssize_t read = ::getdents64(_fd, buffer.get(), kListingBufferSize);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            _error = errno;
            return;
        }
        if (read == 0)
            return;
        // No name is longer than its record, and no record shorter than its fixed part; a folder
        // read in many calls grows its room by doubling.
        const auto grow = [](auto& room, size_t needed) {
            if (size_t(room.capacity()) < needed)
                room.reserve(std::max(needed, size_t(room.capacity()) * 2));
        };
        grow(_names, size_t(_names.size() + read));
        grow(_entries, _entries.size() + size_t(read) / offsetof(struct dirent64, d_name));
        for (ssize_t at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const auto offset = quint32(_names.size());
            const auto length = qsizetype(std::strlen(name));
            _names.append(name, length + 1);
            _entries.push_back({offset, quint32(length), kindOfDirentType(entry->d_type)});
        }
    }
}

MDOpenFolder::~MDOpenFolder()
{
    if (tSpareRoom.entries.capacity() < _entries.capacity()) {
        _names.resize(0);   // keeps its room
        _entries.clear();
        _names.swap(tSpareRoom.names);
        _entries.swap(tSpareRoom.entries);
    }
    if (_fd >= 0)
        ::close(_fd);
}

void MDOpenFolder::readName(const MDDirEntry& entry, QString& name) const
{
    const char* bytes = _names.constData() + entry.nameOffset;
    const auto size = qsizetype(entry.nameSize);
    if (std::any_of(bytes, bytes + size, [](char c) { return (c & 0x80) != 0; })) {
        name = QString::fromUtf8(bytes, size);
        return;
    }
    // ASCII, as nearly every name is: widened in place, in room the text already has.
    name.resize(size);
    std::copy(bytes, bytes + size, name.data());
}

std::optional<MDFileStat> statEntry(MDEntryAt at)
{
    const std::optional<FileStatus> status =
        FileStatus::at(at.folder, at.name, kMDStatFields, FileLinks::NotFollowed, FileFreshness::Cached);
    if (!status)
        return std::nullopt;
    return statOfStatus(*status);
}

std::optional<MDFileStat> MDOpenFolder::stat(const MDDirEntry& entry) const
{
    return statEntry(at(entry));
}
