#pragma once

// A folder's entry names read straight from the file system in large blocks (getdents64), with
// each entry's type byte (DT_DIR 4, DT_REG 8, DT_LNK 10, DT_UNKNOWN 0 where the file system does
// not say), so a listing costs no call per entry. "." and "..", names beginning "._" and names
// that are not valid text are left out. A folder that cannot be opened or read is listed through
// QDir instead (types then unknown); one that cannot be listed at all gives nothing.
//
// Any thread; nothing is kept.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// A folder held open, so its entries can be examined by name (FileStatus::at) without the kernel
// walking the folder's path again for each; closed when it goes.
class ZBOpenFolder {
public:
    ZBOpenFolder() = default;
    explicit ZBOpenFolder(int fd) : _fd(fd) {}
    ZBOpenFolder(ZBOpenFolder&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    ZBOpenFolder& operator=(ZBOpenFolder&& other) noexcept;
    ZBOpenFolder(const ZBOpenFolder&) = delete;
    ZBOpenFolder& operator=(const ZBOpenFolder&) = delete;
    ~ZBOpenFolder();

    // -1 when no folder is held.
    int fd() const { return _fd; }

private:
    int _fd = -1;
};

// A folder's entries as the file system named them: every name's bytes, each ending in a zero byte
// (so it can be examined by name), in one block rather than a text per entry.
struct ZBDirectoryEntries {
    struct Entry {
        quint32 offset;   // of the name's first byte in names
        quint32 size;     // in bytes, without the ending zero
        uint8_t type;     // the directory-entry type byte; 0 (unknown) from the fallback listing
    };
    QByteArray names;
    std::vector<Entry> entries;
    bool fromFallback = false;

    const char* name(const Entry& entry) const { return names.constData() + entry.offset; }
    // The entry's name as text into a text the caller reuses: most names are ASCII, and those
    // cost no allocation once the text has room.
    void readName(const Entry& entry, QString& into) const;
    void clear();
};

class ZBDirectoryListing {
public:
    // The entries into the caller's room (left as directoryContentsAtPath says of the names: the
    // fallback listing's types are 0 and it holds no folder open).
    static void entriesAtPath(const QString& path, ZBDirectoryEntries& into, ZBOpenFolder* folder = nullptr);

    // types, when given, receives the entries' type bytes in the names' order (emptied first; left
    // empty when the fallback listing was used). folder, when given, receives the folder still
    // open (none held when the fallback listing was used).
    static QStringList directoryContentsAtPath(const QString& path, QList<uint8_t>* types = nullptr,
                                               ZBOpenFolder* folder = nullptr);
};
