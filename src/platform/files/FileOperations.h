#pragma once

// The few calls on a file's own entry that callers share beside FileStatus: a link's text and a
// file's times. Paths in QFile::encodeName form. Any thread.

#include "platform/files/FileStatus.h"

#include <QByteArray>

#include <optional>

namespace FileOperations {

// The text of the symbolic link at path, as stored (relative targets stay relative); nothing when
// the path is not a link or cannot be read.
std::optional<QByteArray> readLink(const QByteArray& path);

// Sets the access and modification times of the path (a final link itself when NotFollowed).
// False with errno set when the kernel refuses.
bool setTimes(const QByteArray& path, FileTime accessed, FileTime modified, FileLinks links);

// Sets both times to now, following a final link: marks a file as recently used.
bool touch(const QByteArray& path);

} // namespace FileOperations
