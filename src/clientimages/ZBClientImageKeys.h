#pragma once

// What the cache reads back from its own keys. Private to the cache.

#include <QString>

namespace ClientImageKeys {

// Whether key is documentPath ("di/doc" and an escaped file path) followed by a size suffix: one
// size of that very file's thumbnail, and of no file whose path only begins with it.
bool isSizeOfDocumentImage(const QString& key, const QString& documentPath);

} // namespace ClientImageKeys
