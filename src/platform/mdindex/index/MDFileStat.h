#pragma once

// The few facts of a file the index reads from the kernel, and the listing of a folder, without
// following symbolic links. Internal to the index; any thread.

#include "platform/files/FileStatus.h"
#include "platform/files/FolderReader.h"
#include "platform/mdindex/index/MDItem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

enum class MDFileKind : quint8 { Unknown, File, Folder, Link, Other };

struct MDFileStat {
    MDFileKind kind = MDFileKind::Unknown;
    MDFileStamp stamp;
    double modified = 0;   // seconds since the epoch
    double created = 0;    // birth time where the file system keeps one, else the earlier of mtime and ctime
};

// What the index reads of every file: the stamp, the kind, and the two dates it keeps.
inline constexpr FileFields kMDStatFields = FileField::Type | FileField::Inode | FileField::Size | FileField::Modified
                                           | FileField::Changed | FileField::Born;

// Nothing when the path cannot be examined (missing, no permission).
std::optional<MDFileStat> statPath(const QString& path);
// The facts of a status read with kMDStatFields at least.
MDFileStat statOfStatus(const FileStatus& status);

using MDDirEntry = FolderEntries::Entry;

// An entry of a folder held open (MDOpenFolder), by which the kernel finds it without walking the
// folder's path again; folder is -1 where only the path is known.
struct MDEntryAt {
    int folder = -1;
    const char* name = nullptr;
};

// The entry's facts, read by its name in the open folder; nothing when it is gone or cannot be
// examined.
std::optional<MDFileStat> statEntry(MDEntryAt at);

// A folder held open while its entries are listed and examined: each entry is stat'ed by its
// name relative to the open folder, not by a path the kernel walks again for every entry.
class MDOpenFolder {
public:
    // Reads the whole listing (as FolderReader lists); error() says why when the folder cannot be
    // read.
    explicit MDOpenFolder(const QString& path);
    ~MDOpenFolder();
    MDOpenFolder(const MDOpenFolder&) = delete;
    MDOpenFolder& operator=(const MDOpenFolder&) = delete;

    int error() const { return _error; }   // errno, 0 on success
    // The entries in the order the file system lists them.
    const std::vector<MDDirEntry>& entries() const { return _listing.entries; }
    // Unknown when the file system does not say in the listing.
    static MDFileKind kind(const MDDirEntry& entry);
    // The entry's name, into a text the caller reuses from entry to entry: a walk compares most
    // names with those it knows and keeps those, so a fresh text per entry would be waste.
    void readName(const MDDirEntry& entry, QString& name) const { _listing.readName(entry, name); }
    // Nothing when the entry is gone since the listing or cannot be examined.
    std::optional<MDFileStat> stat(const MDDirEntry& entry) const;
    // Valid while the folder is.
    MDEntryAt at(const MDDirEntry& entry) const { return {_folder.fd(), _listing.name(entry)}; }

private:
    OpenFolder _folder;
    int _error = 0;
    FolderEntries _listing;
};
