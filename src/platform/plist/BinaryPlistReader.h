#pragma once

// Reads a binary property list straight into values, without libplist's node tree: a client
// reads a reply of some thousands of objects for every page it shows, and the tree cost an
// allocation per node and per key, and a copy of every text. Texts the writer shares are read
// once and shared the same way; keys, and values shared that way, are taken from the texts the
// process keeps (PlistKeptTexts.h); dictionaries naming the keys of the ones before them are made
// from one map of those keys (PlistMapShape.h). Private to the codec.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace PropertyList::detail {

// The value of bytes, read as they are checked: whatever checkBinaryFrame would refuse, this
// refuses too, so a list it reads is one the check passes (checked apart first, every reply was
// walked twice). Nothing when the list is unsound, or holds what is left to libplist, so that such
// lists read exactly as they always did: dates, sets, UIDs, null and fill objects, integers of 16
// bytes and reals of fewer than four, texts holding a NUL or characters that are not ASCII in an
// ASCII object or unpaired in a UTF-16 one, and dictionaries naming one key twice.
// limit bounds the expansion as the check's does.
std::optional<QVariant> readBinaryPlist(const QByteArray& bytes, quint64 limit);
// The same within the expansion any list is allowed.
std::optional<QVariant> readBinaryPlist(const QByteArray& bytes);

} // namespace PropertyList::detail
