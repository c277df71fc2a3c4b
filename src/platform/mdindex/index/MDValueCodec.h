#pragma once

// The stored form of an item's values: a compact byte string per item, with attributes named by
// small store-local numbers that the store keeps in a table of its own. Internal to the index.

#include "platform/mdindex/query/MDValue.h"

#include <QByteArray>
#include <QHash>

#include <functional>

namespace MDValueCodec {

// storeIdOf maps a registry id to the store's number for it.
QByteArray encode(const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf);

// registryIdOf maps the store's numbers back; false when the bytes are malformed or name a number
// the store does not know (the item is then read again from its file).
bool decode(const QByteArray& bytes, const QHash<quint32, MDAttributeId>& registryIdOf, MDItemValues& values);

} // namespace MDValueCodec
