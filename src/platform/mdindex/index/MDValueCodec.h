#pragma once

// The stored form of an item's values: a compact byte string per item, with attributes named by
// small store-local numbers that the store keeps in a table of its own. Internal to the index.

#include "platform/mdindex/query/MDValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <cstring>
#include <functional>
#include <vector>

namespace MDValueCodec {

// Encodes the values of many items in a row (writing the store), one thread at a time. storeIdOf
// maps a registry id to the store's number for it and is asked once per attribute; the stored
// bytes of a permanent text or list (the interned types, type trees and kinds thousands of items
// share) are made once and copied from then on.
class Encoder {
public:
    explicit Encoder(std::function<quint32(MDAttributeId)> storeIdOf) : _storeIdOf(std::move(storeIdOf)) {}
    void encodeTo(QByteArray& out, const MDItemValues& values);

private:
    quint32 storeId(MDAttributeId id);

    std::function<quint32(MDAttributeId)> _storeIdOf;
    std::vector<quint32> _storeIds;   // by registry id; 0 until asked (the store numbers from 1)
    QHash<const void*, QByteArray> _permanentBytes;   // by shared block: the type and what follows it
};

// One item's values; storeIdOf maps a registry id to the store's number for it.
QByteArray encode(const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf);
// The same appended to out.
void encodeTo(QByteArray& out, const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf);
// Appends text as UTF-8, without a buffer of its own, and answers the bytes it added.
qsizetype appendUtf8(QByteArray& out, QStringView text);
// Appends size bytes. A stored row is mostly writes of a few bytes, which QByteArray::append
// takes through its general insertion.
inline void appendBytes(QByteArray& out, const void* data, qsizetype size)
{
    const qsizetype at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size_t(size));
}

// Decodes the values of many items in a row (loading the store). Values that repeat across
// items (types, kinds, type trees, tag lists) are recognised by their stored bytes and shared,
// so most items cost no decoding, folding or allocation for them. One thread at a time.
class Decoder {
public:
    // registryIdOf maps the store's numbers back; it must outlive the decoder.
    explicit Decoder(const QHash<quint32, MDAttributeId>& registryIdOf) : _registryIdOf(registryIdOf) {}

    // False when the bytes are malformed or name a number the store does not know (the item is
    // then read again from its file). A text equal to the item's name (given as stored and as
    // decoded) shares the name's characters.
    bool decode(QByteArrayView bytes, QByteArrayView nameBytes, const QString& name, MDItemValues& values);

private:
    const QHash<quint32, MDAttributeId>& _registryIdOf;
    QHash<QByteArray, MDValue> _shared;   // by the stored bytes of the value, its number included
};

} // namespace MDValueCodec
