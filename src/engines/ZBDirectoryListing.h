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
#include <limits>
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
    void readName(const Entry& entry, QString& into) const { readName(QByteArrayView(name(entry), entry.size), into); }
    static void readName(QByteArrayView fileSystemName, QString& into);
    void clear();
};

// A folder's entries read a block at a time, as entriesAtPath reads them whole, so work on the
// first entries can begin while the rest are read. Made, it holds the folder open with its first
// block read, or, when the folder cannot be opened or that block cannot be read, the fallback
// listing whole and no folder. A later block that cannot be read ends the listing with what was
// read. Only the reader adds to the entries; they move as they grow.
class ZBDirectoryReader {
public:
    // into is emptied first, and must outlive the reader.
    ZBDirectoryReader(const QString& path, ZBDirectoryEntries& into);
    ZBDirectoryReader(const ZBDirectoryReader&) = delete;
    ZBDirectoryReader& operator=(const ZBDirectoryReader&) = delete;

    const ZBDirectoryEntries& entries() const { return _into; }
    // Reads on until the entries number count or more, or the folder has no more.
    void readUntil(qsizetype count);
    void readAll() { readUntil(std::numeric_limits<qsizetype>::max()); }
    bool done() const { return _done; }
    // The folder, held open from the start (-1 for the fallback listing); taken, it leaves the
    // reader holding none.
    int fd() const { return _folder.fd(); }
    ZBOpenFolder takeFolder() { return std::move(_folder); }

private:
    // One block of entries; false at the folder's end or when it cannot be read.
    bool readBlock();
    void fallback(const QString& path);

    ZBDirectoryEntries& _into;
    ZBOpenFolder _folder;
    bool _done = false;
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
