#pragma once

// The few facts of a file the index reads from the kernel, and the listing of a folder, without
// following symbolic links. Internal to the index; any thread.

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

// Nothing when the path cannot be examined (missing, no permission).
std::optional<MDFileStat> statPath(const QString& path);

struct MDDirEntry {
    QString name;
    MDFileKind kind;   // Unknown when the file system does not say in the listing
};

// The entries of a folder except "." and ".."; errno in error (0 on success).
std::vector<MDDirEntry> listFolder(const QString& folder, int* error);
