#pragma once

// The byte form of an alias record (see FileReferences.h for the layout): a file's path and its
// identity. Stored in property lists and backups, so the bytes are a file format; pure functions,
// any thread.

#include <QByteArray>

#include <optional>

// What tells one file from another on this machine: an inode number is given to a new file once
// the old one is gone, and the birth time (where the file system keeps one) tells them apart.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool birthKnown = false;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
    bool isFolder = false;

    bool isSameFile(const FileIdentity& other) const
    {
        if (device != other.device || inode != other.inode)
            return false;
        if (birthKnown && other.birthKnown)
            return birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
        return true;
    }
};

struct AliasRecord {
    FileIdentity identity;
    QByteArray path;   // absolute, in the file system's bytes
};

namespace AliasRecords {

QByteArray encode(const AliasRecord& record);
// Nothing for other magic, another version, unknown flags, a length that does not add up or a
// path that is not absolute.
std::optional<AliasRecord> decode(const QByteArray& data);

} // namespace AliasRecords
