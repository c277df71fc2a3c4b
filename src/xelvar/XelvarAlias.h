#pragma once

// Alias records of backed-up files. Linux has no file-ID lookup for ordinary users, so an alias
// keeps the file's path with its device and inode: it resolves to the recorded path, and a given
// path can be checked for being the very file the alias was made of (a file moved since).
// Private to the tagging library.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace XelvarAlias {

QByteArray make(const QString& path);   // empty when the file cannot be examined
bool refersTo(const QVariant& aliasData, const QString& path);
// The recorded path when a file is there; osErr -50 for data that is no alias, -43 for a lost file.
QString resolve(const QVariant& aliasData, int16_t* osErr);

} // namespace XelvarAlias
