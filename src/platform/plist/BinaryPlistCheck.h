#pragma once

// Checks the frame of a binary property list (header, trailer, offset table) before libplist
// sees it. libplist 2.2 trusts the trailer's sizes and offsets more than it should; with these
// checked, a truncated or cut-and-pasted file is refused instead of read in part. Private to the
// codec.

#include <QByteArray>
#include <QString>

namespace PropertyList::detail {

bool looksBinary(const QByteArray& bytes);

// Empty when the frame is sound, else what is wrong with it.
QString checkBinaryFrame(const QByteArray& bytes);

} // namespace PropertyList::detail
