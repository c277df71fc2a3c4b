#pragma once

// Finds a file again that was moved or renamed since its path was recorded (alias records of
// search folders and backups). Any thread.

#include <QString>

#include <functional>

namespace MDFileLocator {

// At most this many entries of the old folder are examined for a file renamed in place.
inline constexpr int kMaxSiblings = 10000;

// The path of the file for which isTheFile holds: the indexed item of that device and inode
// (the shared index follows moves anywhere below its roots), else an entry of lastPath's folder
// (a rename in place, found even where the index does not reach). Null when neither finds it.
QString findMovedFile(quint64 device, quint64 inode, const QString& lastPath,
                      const std::function<bool(const QString& path)>& isTheFile);

} // namespace MDFileLocator
