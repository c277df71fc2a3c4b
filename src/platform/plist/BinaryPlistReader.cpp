#include "platform/plist/BinaryPlistReader.h"

#include "platform/plist/BinaryPlistCheck.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <vector>

namespace PropertyList::detail {

namespace {

constexpr quint8 kFalse = 0x08;
constexpr quint8 kTrue = 0x09;

// Every offset, reference and length below was checked to lie within the file before this runs.
class CheckedReader {
public:
    explicit CheckedReader(const QByteArray& bytes)
        : _data(reinterpret_cast<const uchar*>(bytes.constData()))
        , _trailer(trailerOf(bytes))
        , _texts(_trailer.objectCount)
        , _textRead(_trailer.objectCount, false)
    {
    }

    // False when the object is one left to libplist.
    bool read(uint64_t object, QVariant& value)
    {
        const uchar* at = _data + offsetOf(object);
        const uchar kind = at[0] >> 4;
        const uchar info = at[0] & 0xF;
        switch (kind) {
        case kSimple:
            if (info != (kTrue & 0xF) && info != (kFalse & 0xF))
                return false;
            value = QVariant(info == (kTrue & 0xF));
            return true;
        case kInteger:
            if (info > 3)
                return false;
            value = QVariant(qint64(readBigEndian(at + 1, 1 << info)));
            return true;
        case kReal:
            return readReal(at, info, value);
        case kData: {
            const uint64_t length = lengthAt(at);
            value = QVariant(QByteArray(reinterpret_cast<const char*>(at), qsizetype(length)));
            return true;
        }
        case kAscii:
        case kUtf16: {
            QString text;
            if (!readText(object, text))
                return false;
            value = QVariant(std::move(text));
            return true;
        }
        case kArray:
            return readArray(at, value);
        case kDict:
            return readDict(at, value);
        default:
            return false;
        }
    }

    uint64_t top() const { return _trailer.topObject; }

private:
    uint64_t offsetOf(uint64_t object) const
    {
        return readBigEndian(_data + _trailer.tableOffset + object * uint64_t(_trailer.offsetSize), _trailer.offsetSize);
    }

    // The count after the marker (its low nibble, or for 0xF the integer object that follows),
    // with at moved to the contents.
    static uint64_t lengthAt(const uchar*& at)
    {
        const uchar info = at[0] & 0xF;
        ++at;
        if (info != 0xF)
            return info;
        const int size = 1 << (at[0] & 0xF);
        const uint64_t length = readBigEndian(at + 1, size);
        at += 1 + size;
        return length;
    }

    uint64_t referenceAt(const uchar* refs, uint64_t i) const
    {
        return readBigEndian(refs + i * uint64_t(_trailer.refSize), _trailer.refSize);
    }

    static bool readReal(const uchar* at, uchar info, QVariant& value)
    {
        if (info == 2) {
            const auto bits = quint32(readBigEndian(at + 1, 4));
            float real = 0;
            std::memcpy(&real, &bits, sizeof real);
            value = QVariant(double(real));
            return true;
        }
        if (info != 3)
            return false;
        const quint64 bits = readBigEndian(at + 1, 8);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        value = QVariant(real);
        return true;
    }

    // A text is read once however many references share it.
    bool readText(uint64_t object, QString& text)
    {
        if (_textRead[object]) {
            text = _texts[object];
            return true;
        }
        const uchar* at = _data + offsetOf(object);
        const bool ascii = (at[0] >> 4) == kAscii;
        const uint64_t length = lengthAt(at);
        if (ascii) {
            for (uint64_t i = 0; i < length; ++i) {
                if (at[i] - 1u >= 0x7Fu)
                    return false;
            }
            text = QString::fromLatin1(reinterpret_cast<const char*>(at), qsizetype(length));
        } else {
            text.resize(qsizetype(length));
            QChar* chars = text.data();
            for (uint64_t i = 0; i < length; ++i)
                chars[i] = QChar(char16_t(readBigEndian(at + 2 * i, 2)));
            if (text.contains(QChar(0)) || !text.isValidUtf16())
                return false;
        }
        _texts[object] = text;
        _textRead[object] = true;
        return true;
    }

    bool readArray(const uchar* at, QVariant& value)
    {
        const uint64_t count = lengthAt(at);
        QVariantList list;
        list.resize(qsizetype(count));
        for (uint64_t i = 0; i < count; ++i) {
            if (!read(referenceAt(at, i), list[qsizetype(i)]))
                return false;
        }
        value = QVariant(std::move(list));
        return true;
    }

    bool readDict(const uchar* at, QVariant& value)
    {
        const uint64_t count = lengthAt(at);
        QVariantMap map;
        for (uint64_t i = 0; i < count; ++i) {
            QString key;
            QVariant item;
            if (!readText(referenceAt(at, i), key) || !read(referenceAt(at, count + i), item))
                return false;
            const qsizetype before = map.size();
            // Writers keep keys in order, so the end is the place to look first.
            map.insert(map.cend(), key, item);
            if (map.size() == before)
                return false;
        }
        value = QVariant(std::move(map));
        return true;
    }

    const uchar* _data;
    const BinaryTrailer _trailer;
    std::vector<QString> _texts;
    std::vector<bool> _textRead;
};

} // namespace

std::optional<QVariant> readCheckedBinaryPlist(const QByteArray& bytes)
{
    CheckedReader reader(bytes);
    QVariant value;
    if (!reader.read(reader.top(), value))
        return std::nullopt;
    return value;
}

} // namespace PropertyList::detail
