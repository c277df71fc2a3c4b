/*
 * Turns an item's attribute values into one little-endian byte string and back. A row starts with
 * the number of values; then come, for each value, its store number, a type byte and the contents,
 * where texts and lists carry 32-bit lengths or counts. The encoder copies ready-made bytes for
 * permanent values, and the decoder looks repeated values up by their raw bytes before decoding
 * them. Reads go through a cursor that checks the remaining length, so a truncated row ends in
 * false. The two sides must change together, since a row holds nothing that states its layout.
 */
#include "platform/mdindex/index/MDValueCodec.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/strings/TextFromBytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The width written is that of T, which is why callers name it explicitly; Reader::get must use
// the same T or every later position in the row shifts.
template <typename T>
void put(QByteArray& out, T value)
{
    const T le = qToLittleEndian(value);
    MDValueCodec::appendBytes(out, &le, sizeof le);
}

void putText(QByteArray& out, QStringView text)
{
    // The length is known only after the text is converted, so four zero bytes hold its place and
    // are overwritten. An offset is kept rather than a pointer because appending can move the
    // buffer.
    const qsizetype at = out.size();
    put<quint32>(out, 0);
    const quint32 le = qToLittleEndian(quint32(MDValueCodec::appendUtf8(out, text)));
    std::memcpy(out.data() + at, &le, sizeof le);
}

// A cursor over borrowed bytes: the views it hands out point into the row and last no longer than
// it does. After a failed read the position may already be past a length field, so callers give up
// on the row.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : _bytes(bytes) {}
    bool atEnd() const { return _pos == _bytes.size(); }
    qsizetype position() const { return _pos; }
    void seek(qsizetype position) { _pos = position; }
    // The bytes from position to where the reader stands.
    QByteArrayView since(qsizetype position) const { return _bytes.sliced(position, _pos - position); }

    template <typename T>
    bool get(T& value)
    {
        // Comparing against what is left, rather than adding to the position, keeps the test free
        // of overflow. The memcpy is needed because values sit at unaligned offsets.
        if (_bytes.size() - _pos < qsizetype(sizeof(T)))
            return false;
        T le;
        std::memcpy(&le, _bytes.data() + _pos, sizeof le);
        _pos += sizeof le;
        value = qFromLittleEndian(le);
        return true;
    }

    bool getTextBytes(QByteArrayView& text)
    {
        quint32 size = 0;
        if (!get(size) || _bytes.size() - _pos < qsizetype(size))
            return false;
        text = _bytes.sliced(_pos, size);
        _pos += size;
        return true;
    }

    bool getText(QString& text)
    {
        QByteArrayView bytes;
        if (!getTextBytes(bytes))
            return false;
        text = TextFromBytes::fromUtf8(bytes);
        return true;
    }

    // Steps over one value of the type without decoding it.
    bool skip(MDValue::Type type)
    {
        QByteArrayView text;
        // A single text is a list of one without a stored count, so it enters the loop with count
        // 1 while a list reads its count first.
        quint32 count = 1;
        switch (type) {
        case MDValue::Type::TextList:
            if (!get(count))
                return false;
            [[fallthrough]];
        case MDValue::Type::Text:
            for (quint32 i = 0; i < count; ++i) {
                if (!getTextBytes(text))
                    return false;
            }
            return true;
        case MDValue::Type::Integer:
        case MDValue::Type::Boolean:
        case MDValue::Type::Real:
        case MDValue::Type::Date:
            if (_bytes.size() - _pos < 8)
                return false;
            _pos += 8;
            return true;
        }
        return false;
    }

private:
    QByteArrayView _bytes;
    qsizetype _pos = 0;
};

// Texts that repeat across many files and are worth sharing.
bool isInternedAttribute(MDAttributeId id)
{
    // The choice must not affect the stored form: it decides whether a decoded text goes to the
    // interner and whether the decoder looks it up by its bytes.
    const MDAttributeIds& ids = MDAttributeIds::get();
    return id == ids.contentType || id == ids.kind || id == ids.supportFileType;
}

// A value's type, then its contents.
void putValue(QByteArray& out, const MDValue& value)
{
    // A text "abc" gives 1 type byte, 4 length bytes holding 3 and 3 characters, 8 in all; an
    // integer gives 1 + 8 = 9. The store number is left to the caller, so these bytes can be
    // reused under another attribute.
    put<quint8>(out, quint8(value.type()));
    switch (value.type()) {
    case MDValue::Type::Text:
        putText(out, value.texts().front().original());
        break;
    case MDValue::Type::TextList:
        put<quint32>(out, quint32(value.texts().size()));
        for (const MDTextForms& forms : value.texts())
            putText(out, forms.original());
        break;
    case MDValue::Type::Integer:
    case MDValue::Type::Boolean:
        put<qint64>(out, value.integerValue());
        break;
    case MDValue::Type::Real:
    case MDValue::Type::Date:
        put<double>(out, value.number());
        break;
    }
}

} // namespace

namespace MDValueCodec {

qsizetype appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype at = out.size();
    // Nearly every name and type is ASCII: a byte a character, with no encoder.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        out.resize(at + text.size());
        std::transform(text.begin(), text.end(), out.data() + at, [](QChar c) { return char(c.unicode()); });
        return text.size();
    }
    // Half a surrogate pair becomes '?' in toUtf8() and U+FFFD in the encoder. Texts with
    // surrogates at all are rare: they take toUtf8(), so every text is stored as it always was.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) {
        out.append(text.toUtf8());
        return out.size() - at;
    }
    QStringEncoder utf8(QStringEncoder::Utf8);
    // Makes room for the encoder's upper bound, then cuts back to the end it really reached.
    // Without the second resize, unused bytes would follow the text and be counted in its length.
    out.resize(at + utf8.requiredSpace(text.size()));
    out.resize(utf8.appendToBuffer(out.data() + at, text) - out.constData());
    return out.size() - at;
}

QByteArray encode(const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf)
{
    QByteArray out;
    encodeTo(out, values, storeIdOf);
    return out;
}

void encodeTo(QByteArray& out, const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf)
{
    // This encoder lives for one call, so its number table and permanent bytes are built anew each
    // time. Code writing many items should keep an Encoder instead.
    Encoder(storeIdOf).encodeTo(out, values);
}

quint32 Encoder::storeId(MDAttributeId id)
{
    // The table grows to the highest id met, filled with 0 for "not asked": a first id of 7 makes
    // it 8 entries long.
    if (id >= _storeIds.size())
        _storeIds.resize(id + 1, 0);
    quint32& known = _storeIds[id];
    if (known == 0)
        known = _storeIdOf(id);
    return known;
}

void Encoder::encodeTo(QByteArray& out, const MDItemValues& values)
{
    const auto attributes = values.attributes();
    // The count first, so the reader makes room for every value at once.
    put<quint32>(out, quint32(attributes.size()));
    for (size_t i = 0; i < attributes.size(); ++i) {
        const MDValue& value = values.values()[i];
        put<quint32>(out, storeId(attributes[i]));
        if (value.isPermanent()) {
            // The block's address can serve as the key because a permanent value is never freed,
            // so no other value can take over that address. A value that can be freed must not
            // enter this table.
            QByteArray& bytes = _permanentBytes[value.sharedBlock()];
            // Empty means not made yet: putValue writes at least the type byte, so finished bytes
            // are never empty.
            if (bytes.isEmpty())
                putValue(bytes, value);
            appendBytes(out, bytes.constData(), bytes.size());
        } else {
            putValue(out, value);
        }
    }
}

namespace {

// Decodes one value of a known type.
std::optional<MDValue> readValue(Reader& in, MDAttributeId id, MDValue::Type type, qsizetype limit)
{
    switch (type) {
    case MDValue::Type::Text: {
        QString text;
        if (!in.getText(text))
            return std::nullopt;
        return isInternedAttribute(id) ? MDTextInterner::text(text) : MDValue::text(text);
    }
    case MDValue::Type::TextList: {
        quint32 count = 0;
        // A text in a list takes at least its 4 length bytes, so a genuine count cannot exceed the
        // row's size. Checking before the reserve keeps a damaged count from requesting a huge
        // allocation.
        if (!in.get(count) || count > quint32(limit))
            return std::nullopt;
        QStringList texts;
        texts.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            if (!in.getText(text))
                return std::nullopt;
            texts.append(text);
        }
        return MDTextInterner::textList(texts);
    }
    case MDValue::Type::Integer:
    case MDValue::Type::Boolean: {
        qint64 number = 0;
        if (!in.get(number))
            return std::nullopt;
        return type == MDValue::Type::Integer ? MDValue::integer(number) : MDValue::boolean(number != 0);
    }
    case MDValue::Type::Real:
    case MDValue::Type::Date: {
        double number = 0;
        if (!in.get(number))
            return std::nullopt;
        return type == MDValue::Type::Real ? MDValue::real(number) : MDValue::date(number);
    }
    }
    return std::nullopt;
}

bool isKnownType(quint8 type)
{
    // Checked before the byte is cast to the enum. A type numbered above Boolean would be refused
    // here until this bound moves with it.
    return type <= quint8(MDValue::Type::Boolean);
}

} // namespace

// Runs until the bytes are used up, trying three ways for a value: the shared table, the item's
// own name, then plain decoding. On false, values may already hold what was decoded before the bad
// entry, so the caller must not take it as complete.
bool Decoder::decode(QByteArrayView bytes, QByteArrayView nameBytes, const QString& name, MDItemValues& values)
{
    Reader in(bytes);
    quint32 count = 0;
    // The count serves the reserve alone and is not compared with the number of values found. A
    // 40-byte row claiming 1000 values fails here, before any memory is requested.
    if (!in.get(count) || count > quint32(bytes.size()))
        return false;
    values.reserve(count);
    std::optional<MDValue> nameValue;
    while (!in.atEnd()) {
        const qsizetype start = in.position();
        quint32 storeId = 0;
        quint8 type = 0;
        if (!in.get(storeId) || !in.get(type) || !isKnownType(type))
            return false;
        const auto id = _registryIdOf.constFind(storeId);
        if (id == _registryIdOf.constEnd())
            return false;
        const auto valueType = MDValue::Type(type);
        // Interned texts and every list repeat across items: look them up by their bytes.
        if (valueType == MDValue::Type::TextList || (valueType == MDValue::Type::Text && isInternedAttribute(*id))) {
            const qsizetype valueStart = in.position();
            if (!in.skip(valueType))
                return false;
            // Taken while the reader stands at the value's end, so it must precede the seek back.
            // It begins at the store number, which keeps equal contents under two attributes as
            // separate entries.
            const QByteArrayView key = in.since(start);
            // Wraps the row's bytes without copying them, which suits a lookup; the insert below
            // needs a real copy because the table outlives the row.
            const auto found = _shared.constFind(QByteArray::fromRawData(key.data(), key.size()));
            if (found != _shared.constEnd()) {
                values.set(*id, *found);
                continue;
            }
            in.seek(valueStart);
            const std::optional<MDValue> value = readValue(in, *id, valueType, bytes.size());
            if (!value)
                return false;
            _shared.insert(key.toByteArray(), *value);
            values.set(*id, *value);
            continue;
        }
        if (valueType == MDValue::Type::Text) {
            // The name and the display name are usually the item's name: share its characters.
            const qsizetype valueStart = in.position();
            QByteArrayView text;
            if (!in.getTextBytes(text))
                return false;
            if (text == nameBytes) {
                // Made at the first match and reused, so a second attribute equal to the name
                // costs no further folding.
                if (!nameValue)
                    nameValue = MDValue::text(name);
                values.set(*id, *nameValue);
                continue;
            }
            in.seek(valueStart);
        }
        std::optional<MDValue> value = readValue(in, *id, valueType, bytes.size());
        if (!value)
            return false;
        values.set(*id, std::move(*value));
    }
    return true;
}

} // namespace MDValueCodec
