#pragma once

// What the kernel says of one file: identity (device, inode), type and permission bits, owner, size
// and its four times to the nanosecond, the birth time only where the file system keeps one.
// Read by statx; where statx is missing or leaves out a basic field, by fstatat. Any thread.

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <optional>

// A moment as the kernel keeps it: seconds since 1970-01-01 UTC and the nanoseconds past them.
struct FileTime {
    qint64 seconds = 0;
    quint32 nanoseconds = 0;   // 0..999,999,999

    qint64 totalNanoseconds() const { return seconds * 1000000000 + nanoseconds; }
    double totalSeconds() const { return double(seconds) + double(nanoseconds) * 1e-9; }
    bool operator==(const FileTime&) const = default;
};

// Whether a final symbolic link is followed (intermediate ones always are).
enum class FileLinks : quint8 { NotFollowed, Followed };

// On network file systems: AsStat asks the server when the kernel would for stat(); Cached takes
// what the kernel holds, for walks that read every file.
enum class FileFreshness : quint8 { AsStat, Cached };

// What a caller reads of a file. A walk over many files asks for no more than it uses: a file system
// may have to fetch what is asked for (a network one from its server, any one the birth time).
enum class FileField : quint16 {
    Type = 1 << 0,
    Permissions = 1 << 1,
    Owner = 1 << 2,
    Inode = 1 << 3,
    Size = 1 << 4,
    Accessed = 1 << 5,
    Modified = 1 << 6,
    Changed = 1 << 7,
    Born = 1 << 8,   // only where the file system keeps one
};
Q_DECLARE_FLAGS(FileFields, FileField)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileFields)

struct FileStatus {
    enum class Type : quint8 { Regular, Folder, SymLink, Other };

    Type type = Type::Other;
    quint32 permissions = 0;   // the low twelve mode bits: rwx for all three, set-id and sticky
    quint32 owner = 0;         // user id
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    FileTime accessed;
    FileTime modified;
    FileTime changed;          // the inode's last change
    std::optional<FileTime> born;

    bool isRegular() const { return type == Type::Regular; }
    bool isFolder() const { return type == Type::Folder; }
    bool isSymLink() const { return type == Type::SymLink; }
    bool isSticky() const { return permissions & 01000; }

    // Nothing when the path is empty or cannot be examined (missing, no permission); errno then
    // says why.
    static std::optional<FileStatus> of(const QString& path, FileLinks links = FileLinks::NotFollowed,
                                        FileFreshness freshness = FileFreshness::AsStat);
    static std::optional<FileStatus> of(const QByteArray& path, FileLinks links = FileLinks::NotFollowed,
                                        FileFreshness freshness = FileFreshness::AsStat);
    // The entry called name in the folder open as folderFd, which spares the kernel the walk down
    // the folder's path for every entry of a listing. Fills the fields asked for and the device;
    // any other may be left at its default. Nothing, with errno, as of() says.
    static std::optional<FileStatus> at(int folderFd, const char* name, FileFields fields,
                                        FileLinks links = FileLinks::NotFollowed,
                                        FileFreshness freshness = FileFreshness::AsStat);
};
