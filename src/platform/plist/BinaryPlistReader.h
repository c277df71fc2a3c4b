#pragma once

// Reads a binary property list straight into values, without libplist's node tree: a client
// reads a reply of some thousands of objects for every page it shows, and the tree cost an
// allocation per node and per key, and a copy of every text. Texts the writer shares are read
// once and shared the same way. Private to the codec.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace PropertyList::detail {

// The value of bytes that checkBinaryFrame found sound. Nothing when the list holds what is left
// to libplist, so that such lists read exactly as they always did: dates, sets, UIDs, null and
// fill objects, integers of 16 bytes and reals of fewer than four, texts holding a NUL or
// characters that are not ASCII in an ASCII object or unpaired in a UTF-16 one, and dictionaries
// naming one key twice.
std::optional<QVariant> readCheckedBinaryPlist(const QByteArray& bytes);

} // namespace PropertyList::detail
