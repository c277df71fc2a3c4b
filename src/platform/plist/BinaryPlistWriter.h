#pragma once

// Writes binary property lists straight from QVariant values, without building libplist's node
// tree first: the query server writes one for every reply, and a page of results is some
// thousands of objects, each of which cost libplist several allocations. The file reads back as
// the one libplist writes for the same value does (texts and booleans written once, integers in
// their smallest width, reals and dates in eight bytes). Private to the codec.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PropertyList::detail {

// The file, or empty data (and *error set) when value holds something a property list cannot:
// the same refusals and messages as the node tree's.
QByteArray writeBinaryPlist(const QVariant& value, QString* error);

} // namespace PropertyList::detail
