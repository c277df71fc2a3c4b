#pragma once

// Writes XML property lists. libplist 2.2 writes control characters raw and a carriage return as
// is, so its XML of such text is unreadable or reads back changed; here every character XML can
// hold is escaped as needed, and text it cannot hold is refused, so every file we write reads back
// as written. Private to the codec.

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

namespace PropertyList::detail {

// The XML of the tree; empty (and *error set) when it holds text XML cannot.
QByteArray writeXmlPlist(plist_t root, QString* error);

} // namespace PropertyList::detail
