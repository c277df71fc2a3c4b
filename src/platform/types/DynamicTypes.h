#pragma once

// Identifiers for types nobody declared: "dyn." followed by a letter saying what the rest encodes
// ("e" a filename extension, "m" a MIME type) and that text in lower-case base-32. The same tag
// always gives the same identifier, in every run, and the tag can be read back from it.
// Pure functions; any thread.

#include <QString>

namespace DynamicTypes {

bool isDynamic(const QString& type);   // begins "dyn."

QString forExtension(const QString& extension);   // null for an empty extension
QString forMimeType(const QString& mimeType);     // null for an empty MIME type

// The tag a dynamic identifier was made from; null for any other identifier, and for dynamic
// identifiers made elsewhere, which carry no tag we can read.
QString extensionOf(const QString& type);
QString mimeTypeOf(const QString& type);

} // namespace DynamicTypes
