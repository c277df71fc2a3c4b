#pragma once

// File references, alias records, links and file dates: the bridge between path texts and the
// identity of a file. Every function may run on any thread; failures are results, never logged.
//
// An alias record is the file's path plus its identity, so a folder the user chose can be found
// again after it was renamed or moved (through the metadata index, or beside its old place). It is stored in property lists and backups, so its bytes
// are a file format. Version 1, all integers big-endian:
//   offset  size  field
//   0       4     magic "VKal"
//   4       1     version (1)
//   5       1     flags: bit 0 birth time known, bit 1 folder
//   6       8     device number (st_dev)
//   14      8     inode number
//   22      8     birth time, seconds since 1970 (0 when unknown)
//   30      4     birth time, nanoseconds
//   34      4     length N of the path in bytes
//   38      N     the path, in the file system's bytes (UTF-8 here)
// Readers refuse other magic, newer versions and lengths that do not add up.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

using OSErr = int16_t;
constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr fnfErr = -43;
constexpr OSErr nsvErr = -35;
constexpr OSErr ioErr = -36;
constexpr OSErr afpAccessDenied = -5000;

// A reference to an existing file, made without following a link in the last component.
struct FSRef {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    bool isFolder = false;
    bool isValid() const { return !path.isEmpty(); }
};

// Makes a reference from a file-system path (not following a final link). fnfErr for a missing
// file, paramErr for an empty path or a null ref, afpAccessDenied when a folder cannot be searched.
OSErr FSPathMakeRefOurWay(const QByteArray& path, FSRef* ref, bool* isFolder = nullptr);
// The path of the reference; null for an invalid reference.
QString FSRefToPath(const FSRef& ref);

// The target as stored when it begins with "/", else the stored relative target appended to the
// folder that holds the link; null when the path is no link or cannot be read.
QString DestinationOfSymbolicLinkAtPath(const QString& path);
// A link's target (one step, a trailing "/" dropped when the target is longer than 2 characters);
// every other path unchanged.
QString ResolvePathIfSymbolicLinkOrAlias(const QString& path);

// The file's last access date in seconds since 2001-01-01 00:00 GMT; 0 when it cannot be read.
double AccessDateOfFileCatInfo(const FSRef& ref);

// The toolbox's file methods (QWSimpleUtils); its other members live in foundation/QWSimpleUtils.h.
class QWSimpleUtilsFiles {
public:
    QWSimpleUtilsFiles() = delete;

    // Alias record of the path itself (a link, not its target); empty for a missing path.
    static QByteArray aliasDataForPath(const QString& path);
    static QByteArray aliasDataForFSRef(const FSRef& ref);
    // The path the record points to, or null. error is always written: paramErr for a null or
    // malformed record or for withUI off the main thread, fnfErr when the file is gone, noErr after
    // a success.
    static QString resolveAliasDataToPath(const QByteArray& data, OSErr* error, bool withUI = false);

    // True when the path itself (not followed) is a symbolic link.
    static bool isSymLink(const QString& path);
    // Adds 2 s to the modification time and keeps the access time, of the path itself (a link's own
    // times, not its target's), to the microsecond. Nothing happens when it cannot be examined.
    static void adjustModifictionDate(const QString& path);
    // The date's calendar fields in local time; a null pointer skips its field.
    static void time(const QDateTime& date, int* year, int* month, int* day, int* hour, int* minute, int* second);
};
