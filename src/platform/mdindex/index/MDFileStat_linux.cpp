#include "platform/mdindex/index/MDFileStat.h"

#include "platform/files/FileStatus.h"

#include <algorithm>
#include <utility>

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

// The room of the last folder a thread listed, which the next one takes over: a walk lists folder
// after folder, and room made and freed for each is allocator work per folder for nothing.
thread_local FolderEntries tSpareListing;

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

MDOpenFolder::MDOpenFolder(const QString& path) : _listing(std::exchange(tSpareListing, {}))
{
    // Entries are then stat'ed by name relative to the folder, which the read position does not
    // touch.
    FolderReader reader(path, _listing);
    reader.readAll();
    _error = reader.error();
    _folder = reader.takeFolder();
}

MDOpenFolder::~MDOpenFolder()
{
    if (tSpareListing.entries.capacity() < _listing.entries.capacity()) {
        _listing.clear();
        tSpareListing = std::move(_listing);
    }
}

MDFileKind MDOpenFolder::kind(const MDDirEntry& entry)
{
    switch (entry.type) {
    case FolderEntries::Regular:
        return MDFileKind::File;
    case FolderEntries::Folder:
        return MDFileKind::Folder;
    case FolderEntries::SymLink:
        return MDFileKind::Link;
    case FolderEntries::Unknown:
        return MDFileKind::Unknown;
    default:
        return MDFileKind::Other;
    }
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
