#pragma once

// Walks a binary property list once without making any value: what a reader that decodes objects
// only when asked for them checks before it hands out the first. It accepts a list only when the
// binary reader (BinaryPlistReader.h) reads it whole, so that whatever the list's objects later give
// is what that reading would have given: the frame, every object the top reaches (kinds, lengths,
// texts, references), cycles, nesting and expansion, keys that are texts and named once. A list it
// refuses is either unsound or holds kinds the reader leaves to libplist; the caller tells which by
// decoding it. Private to the codec; any thread (its tables are the thread's own).

#include "platform/plist/BinaryPlistCheck.h"

#include <QByteArray>

namespace PropertyList::detail {

// True when the reader would read bytes whole within limit; trailer then holds the file's trailer.
bool scanBinaryPlist(const QByteArray& bytes, quint64 limit, BinaryTrailer& trailer);

} // namespace PropertyList::detail
