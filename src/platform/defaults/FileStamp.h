#pragma once

// What a file looked like when last read or written: enough to tell whether another process has
// replaced it (a rename gives a new inode) or rewritten it in place (size or nanosecond mtime).
// Private to the defaults layer.

#include <QString>

#include <cstdint>

struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};
