#pragma once

// Finds a file again that was moved or renamed since its path was recorded (alias records of
// search folders and backups). Any thread.

#include <QString>

#include <functional>

namespace FileLocator {

// At most this many entries of the old folder are examined for a file renamed in place.
inline constexpr int kMaxSiblings = 10000;

// Where a file of a given device and inode was last seen anywhere (the metadata index follows
// moves below its roots); a null path when it was not. Set by the start-up wiring; an empty one
// leaves the link unwired again, and a search without one is reported as unwired
// (foundation/UnwiredLink.h) and looks only in the old folder.
using IndexLookup = std::function<QString(quint64 device, quint64 inode)>;
void setIndexLookup(IndexLookup lookup);

// The path of the file for which isTheFile holds: where the index lookup saw that device and
// inode, else an entry of lastPath's folder (a rename in place, found even where the index does
// not reach). Null when neither finds it.
QString findMovedFile(quint64 device, quint64 inode, const QString& lastPath,
                      const std::function<bool(const QString& path)>& isTheFile);

} // namespace FileLocator
