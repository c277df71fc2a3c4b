#pragma once

// A strict reader of XML property lists. libplist 2.2 reads malformed XML values without a word
// (a non-numeric integer as 0, bad base64 as empty data, a key without a value dropped), so XML is
// read here and only binary goes through libplist. Private to the codec.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PropertyList::detail {

// The value of the one <plist> element in xml; invalid and *error set on any fault.
QVariant readXmlPlist(const QByteArray& xml, QString* error);

} // namespace PropertyList::detail
