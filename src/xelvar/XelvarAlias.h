#pragma once

// Alias records of backed-up files. Linux has no file-ID lookup for ordinary users, so an alias
// keeps the file's path with its device and inode: it resolves to the recorded path while the
// same file is there, else to where the metadata index saw that file last (or a file renamed
// beside it), else to whatever file now has the recorded path.
// Private to the tagging library.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace XelvarAlias {

QByteArray make(const QString& path);   // empty when the file cannot be examined
bool refersTo(const QVariant& aliasData, const QString& path);
// osErr -50 for data that is no alias, -43 for a lost file.
QString resolve(const QVariant& aliasData, int16_t* osErr);

} // namespace XelvarAlias
