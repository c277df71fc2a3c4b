#include "platform/mdindex/index/MDValueCodec.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDTextInterner.h"

#include <QtEndian>

#include <cstring>

namespace {

template <typename T>
void put(QByteArray& out, T value)
{
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void putText(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    put<quint32>(out, quint32(utf8.size()));
    out.append(utf8);
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : _bytes(bytes) {}
    bool atEnd() const { return _pos == _bytes.size(); }

    template <typename T>
    bool get(T& value)
    {
        if (_bytes.size() - _pos < qsizetype(sizeof(T)))
            return false;
        T le;
        std::memcpy(&le, _bytes.constData() + _pos, sizeof le);
        _pos += sizeof le;
        value = qFromLittleEndian(le);
        return true;
    }

    bool getText(QString& text)
    {
        quint32 size = 0;
        if (!get(size) || _bytes.size() - _pos < qsizetype(size))
            return false;
        text = QString::fromUtf8(_bytes.constData() + _pos, size);
        _pos += size;
        return true;
    }

private:
    const QByteArray& _bytes;
    qsizetype _pos = 0;
};

// Texts that repeat across many files and are worth sharing.
bool isInternedAttribute(MDAttributeId id)
{
    const MDAttributeIds& ids = MDAttributeIds::get();
    return id == ids.contentType || id == ids.kind || id == ids.supportFileType;
}

} // namespace

namespace MDValueCodec {

QByteArray encode(const MDItemValues& values, const std::function<quint32(MDAttributeId)>& storeIdOf)
{
    QByteArray out;
    const auto attributes = values.attributes();
    // The count first, so the reader makes room for every value at once.
    put<quint32>(out, quint32(attributes.size()));
    for (size_t i = 0; i < attributes.size(); ++i) {
        const MDValue& value = values.values()[i];
        put<quint32>(out, storeIdOf(attributes[i]));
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
    return out;
}

bool decode(const QByteArray& bytes, const QHash<quint32, MDAttributeId>& registryIdOf, MDItemValues& values)
{
    Reader in(bytes);
    quint32 count = 0;
    if (!in.get(count) || count > quint32(bytes.size()))
        return false;
    values.reserve(count);
    // The name and the display name are usually the same text: fold it once.
    QString lastText;
    std::optional<MDValue> lastTextValue;
    while (!in.atEnd()) {
        quint32 storeId = 0;
        quint8 type = 0;
        if (!in.get(storeId) || !in.get(type))
            return false;
        const auto id = registryIdOf.constFind(storeId);
        if (id == registryIdOf.constEnd())
            return false;
        switch (MDValue::Type(type)) {
        case MDValue::Type::Text: {
            QString text;
            if (!in.getText(text))
                return false;
            if (isInternedAttribute(*id)) {
                values.set(*id, MDTextInterner::text(text));
            } else {
                if (!lastTextValue || text != lastText)
                    lastTextValue = MDValue::text(text), lastText = text;
                values.set(*id, *lastTextValue);
            }
            break;
        }
        case MDValue::Type::TextList: {
            quint32 count = 0;
            if (!in.get(count) || count > quint32(bytes.size()))
                return false;
            QStringList texts;
            texts.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                QString text;
                if (!in.getText(text))
                    return false;
                texts.append(text);
            }
            values.set(*id, MDTextInterner::textList(texts));
            break;
        }
        case MDValue::Type::Integer:
        case MDValue::Type::Boolean: {
            qint64 number = 0;
            if (!in.get(number))
                return false;
            values.set(*id, MDValue::Type(type) == MDValue::Type::Integer ? MDValue::integer(number) : MDValue::boolean(number != 0));
            break;
        }
        case MDValue::Type::Real:
        case MDValue::Type::Date: {
            double number = 0;
            if (!in.get(number))
                return false;
            values.set(*id, MDValue::Type(type) == MDValue::Type::Real ? MDValue::real(number) : MDValue::date(number));
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace MDValueCodec
