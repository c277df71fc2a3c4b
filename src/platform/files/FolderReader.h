#pragma once

// A folder's entries read straight from the kernel a block at a time (getdents64): a listing costs
// no call per entry, and work on the first entries can begin while the rest are read. Every
// listing of the program follows one rule: "." and ".." are left out; a read a signal interrupts
// is made again; a name that is not valid UTF-8 is left out, since its text would not come back
// to the same bytes and no path made from it could be opened (such names are counted, one line
// in the log per folder).
//
// Any thread; a reader and its entries belong to one thread at a time.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// A folder held open, so its entries can be examined by name (FileStatus::at) without the kernel
// walking the folder's path again for each; closed when it goes.
class OpenFolder {
public:
    OpenFolder() = default;
    explicit OpenFolder(int fd) : _fd(fd) {}
    OpenFolder(OpenFolder&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    // -1 when no folder is held.
    int fd() const { return _fd; }

private:
    int _fd = -1;
};

// A folder's entries as the file system named them: every name's bytes, each ending in a zero byte
// (so it can be examined by name), in one block rather than a text per entry.
struct FolderEntries {
    // The directory-entry type bytes the kernel gives; Unknown where the file system does not say.
    enum Type : uint8_t { Unknown = 0, Folder = 4, Regular = 8, SymLink = 10 };
    struct Entry {
        quint32 offset;   // of the name's first byte in names
        quint32 size;     // in bytes, without the ending zero
        uint8_t type;     // a Type, or another of the kernel's type bytes (devices, sockets, pipes)
    };
    QByteArray names;
    std::vector<Entry> entries;
    bool fromFallback = false;   // listed by the caller some other way: the types are Unknown

    const char* name(const Entry& entry) const { return names.constData() + entry.offset; }
    // The entry's name as text into a text the caller reuses: most names are ASCII, and those
    // cost no allocation once the text has room.
    void readName(const Entry& entry, QString& into) const { readName(QByteArrayView(name(entry), entry.size), into); }
    static void readName(QByteArrayView fileSystemName, QString& into);
    // Adds a name got some other way than from the kernel (its type Unknown).
    void append(QByteArrayView fileSystemName);
    // Emptied, not freed: a caller reusing the room keeps it.
    void clear();
};

// Which names a listing keeps besides the rule every listing follows.
enum class FolderNames {
    All,
    // Leaves out the "._" files other systems write beside a file to hold its extra data.
    WithoutAppleDouble,
};

// Made, the reader holds the folder open (or error() says why it could not) and has read nothing.
// Only the reader adds to the entries; they move as they grow.
class FolderReader {
public:
    // into is emptied first, and must outlive the reader.
    FolderReader(const QString& path, FolderEntries& into, FolderNames names = FolderNames::All);
    // Logs the names left out as not UTF-8, if any.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    const FolderEntries& entries() const { return _into; }
    // One more block of entries; false at the folder's end or when it cannot be read (error()
    // then says why, and the entries keep what was read before).
    bool readBlock();
    // Reads on until the entries number count or more, or the folder has no more.
    void readUntil(qsizetype count);
    void readAll() { readUntil(std::numeric_limits<qsizetype>::max()); }
    bool done() const { return _done; }
    // errno of the open or of the read that failed; 0 while all went well.
    int error() const { return _error; }
    // Names left out so far as not valid UTF-8.
    int skippedNames() const { return _skipped; }

    // -1 when the folder could not be opened, or was taken.
    int fd() const { return _folder.fd(); }
    OpenFolder takeFolder() { return std::move(_folder); }

private:
    QString _path;
    FolderEntries& _into;
    OpenFolder _folder;
    FolderNames _names;
    int _error = 0;
    int _skipped = 0;
    bool _done = false;
};
