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

class ZBDirectoryListing {
public:
    // types, when given, receives the entries' type bytes in the names' order (emptied first; left
    // empty when the fallback listing was used).
    static QStringList directoryContentsAtPath(const QString& path, QList<uint8_t>* types = nullptr);
};
