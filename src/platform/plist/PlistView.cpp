#include "platform/plist/PlistView.h"

#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/BinaryPlistScan.h"
#include "platform/plist/PlistKinds.h"
#include "platform/plist/PropertyList.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>

namespace PropertyList {

using namespace detail;

struct PlistView::List {
    QByteArray bytes;        // a list read object by object: its file, scanned whole when opened
    BinaryTrailer trailer;
    QVariant decoded;        // a list read whole
};

namespace {

// The key as a text, every character of it: UTF-8 read as QString::fromUtf8 reads it, except that
// a byte order mark at its start is a character of the key (fromUtf8 drops it).
QString keyText(QAnyStringView key)
{
    return key.visit([](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            return QString(decoder(QByteArrayView(reinterpret_cast<const char*>(view.data()), view.size())));
        } else {
            return view.toString();
        }
    });
}

// A short ASCII text object as a file holds it: its marker, then its characters.
struct AsciiObject {
    char bytes[16];
    uint64_t size = 0;
};

// The objects of a scanned binary list. Every length, reference and text was checked by the scan,
// so nothing is checked again here.
class ScannedObjects : private BinaryFrame {
public:
    ScannedObjects(const QByteArray& bytes, const BinaryTrailer& trailer)
        : BinaryFrame(reinterpret_cast<const uchar*>(bytes.constData()), trailer)
    {
    }

    uchar marker(uint64_t object) const { return _data[offsetOf(object)]; }

    // Where an object's contents begin, and its length (a count of entries, bytes or characters).
    struct Contents {
        uint64_t pos = 0;
        uint64_t length = 0;
    };
    Contents contentsOf(uint64_t object) const
    {
        Contents contents{offsetOf(object), 0};
        readLength(contents.pos, contents.length);
        return contents;
    }

    uint64_t refAt(const Contents& contents, uint64_t index) const
    {
        return readBigEndian(_data + contents.pos + index * uint64_t(_trailer.refSize), _trailer.refSize);
    }

    // Whether the object is exactly these bytes (its marker and what follows it).
    bool holdsBytes(uint64_t object, const AsciiObject& bytes) const
    {
        const uint64_t pos = offsetOf(object);
        return bytes.size <= _trailer.tableOffset - pos && std::memcmp(_data + pos, bytes.bytes, size_t(bytes.size)) == 0;
    }

    // Whether a text object other than the short ASCII object of key still holds key: one in
    // UTF-16 (writers choose it only for other characters, but a file may hold either) or one
    // whose length follows its marker.
    bool mayHoldOtherwise(uint64_t object, QAnyStringView key) const
    {
        const uchar kind = marker(object);
        return ((kind >> 4) == kUtf16 || kind == ((kAscii << 4) | 0xF)) && textIs(object, key);
    }

    // Whether the text object holds exactly key.
    bool textIs(uint64_t object, QAnyStringView key) const
    {
        const bool ascii = (marker(object) >> 4) == kAscii;
        const Contents text = contentsOf(object);
        const uchar* at = _data + text.pos;
        const auto unitAt = [&](uint64_t i) { return ascii ? char16_t(at[i]) : char16_t(qFromBigEndian<quint16>(at + 2 * i)); };
        return key.visit([&](auto view) {
            using View = decltype(view);
            if constexpr (std::is_same_v<View, QStringView>) {
                if (uint64_t(view.size()) != text.length)
                    return false;
                for (uint64_t i = 0; i < text.length; ++i) {
                    if (unitAt(i) != view[qsizetype(i)].unicode())
                        return false;
                }
                return true;
            } else {
                // One byte a character: Latin-1, or UTF-8 that is all ASCII (as every key we name is).
                const auto* bytes = reinterpret_cast<const uchar*>(view.data());
                const bool utf8 = std::is_same_v<View, QUtf8StringView>;
                if (utf8 && std::any_of(bytes, bytes + view.size(), [](uchar c) { return c >= 0x80; }))
                    return textIs(object, QStringView(keyText(key)));
                if (uint64_t(view.size()) != text.length)
                    return false;
                if (ascii)
                    return std::memcmp(at, bytes, size_t(text.length)) == 0;
                for (uint64_t i = 0; i < text.length; ++i) {
                    if (unitAt(i) != bytes[i])
                        return false;
                }
                return true;
            }
        });
    }

    // The object as the binary reader reads it.
    QVariant decode(uint64_t object) const
    {
        const uchar kind = marker(object) >> 4;
        const uchar info = marker(object) & 0xF;
        const uint64_t pos = offsetOf(object) + 1;
        switch (kind) {
        case kSimple:
            return QVariant(info == 0x9);
        case kInteger:
            return QVariant(qint64(readBigEndian(_data + pos, 1 << info)));
        case kReal:
            return info == 2 ? QVariant(double(bitsAs<float, quint32>(pos))) : QVariant(bitsAs<double, quint64>(pos));
        case kData: {
            const Contents data = contentsOf(object);
            return QVariant(QByteArray(reinterpret_cast<const char*>(_data + data.pos), qsizetype(data.length)));
        }
        case kAscii:
        case kUtf16:
            return QVariant(text(object));
        case kArray: {
            const Contents array = contentsOf(object);
            QVariantList list;
            list.reserve(qsizetype(array.length));
            for (uint64_t i = 0; i < array.length; ++i)
                list.append(decode(refAt(array, i)));
            return QVariant(std::move(list));
        }
        case kDict: {
            const Contents dict = contentsOf(object);
            std::map<QString, QVariant> map;
            for (uint64_t i = 0; i < dict.length; ++i)
                map.emplace(text(refAt(dict, i)), decode(refAt(dict, dict.length + i)));
            return QVariant(QVariantMap(std::move(map)));
        }
        default:
            return QVariant();
        }
    }

    QString text(uint64_t object) const
    {
        const Contents text = contentsOf(object);
        if ((marker(object) >> 4) == kAscii)
            return QString::fromLatin1(reinterpret_cast<const char*>(_data + text.pos), qsizetype(text.length));
        QString units(qsizetype(text.length), Qt::Uninitialized);
        qFromBigEndian<quint16>(_data + text.pos, qsizetype(text.length), units.data());
        return units;
    }

private:
    template <typename Real, typename Bits>
    Real bitsAs(uint64_t pos) const
    {
        const Bits bits = qFromBigEndian<Bits>(_data + pos);
        Real real = 0;
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }

};

// The ASCII text object a key of fewer than 15 ASCII characters is written as (its marker holds
// its length), or nothing for any other key. Dictionaries are looked up by the keys this program
// names, and a page's items are looked up by their fields many times over: the object's bytes are
// then compared whole.
std::optional<AsciiObject> shortAsciiObject(QAnyStringView key)
{
    return key.visit([](auto view) -> std::optional<AsciiObject> {
        if (view.size() >= 15)
            return std::nullopt;
        AsciiObject object;
        object.size = uint64_t(view.size()) + 1;
        object.bytes[0] = char((kAscii << 4) | view.size());
        for (qsizetype i = 0; i < view.size(); ++i) {
            char16_t unit = 0;
            if constexpr (std::is_same_v<decltype(view), QStringView>)
                unit = view[i].unicode();
            else
                unit = uchar(view.data()[i]);
            if (unit >= 0x80 || unit == 0)
                return std::nullopt;
            object.bytes[i + 1] = char(unit);
        }
        return object;
    });
}

PlistView::Kind kindOfMarker(uchar marker)
{
    switch (marker >> 4) {
    case kSimple:
        return PlistView::Kind::Boolean;
    case kInteger:
        return PlistView::Kind::Integer;
    case kReal:
        return PlistView::Kind::Real;
    case kData:
        return PlistView::Kind::Data;
    case kAscii:
    case kUtf16:
        return PlistView::Kind::Text;
    case kArray:
        return PlistView::Kind::Array;
    case kDict:
        return PlistView::Kind::Dictionary;
    default:
        return PlistView::Kind::None;
    }
}

PlistView::Kind kindOfValue(const QVariant& value)
{
    switch (plistKindOf(value)) {
    case PlistKind::Boolean:
        return PlistView::Kind::Boolean;
    case PlistKind::Integer:
        return PlistView::Kind::Integer;
    case PlistKind::Real:
        return PlistView::Kind::Real;
    case PlistKind::Data:
        return PlistView::Kind::Data;
    case PlistKind::Text:
        return PlistView::Kind::Text;
    case PlistKind::Date:
        return PlistView::Kind::Date;
    case PlistKind::Array:
    case PlistKind::TextArray:
        return PlistView::Kind::Array;
    case PlistKind::Dictionary:
    case PlistKind::HashDictionary:
        return PlistView::Kind::Dictionary;
    case PlistKind::Other:
        break;
    }
    return PlistView::Kind::None;
}

} // namespace

PlistView PlistView::open(const QByteArray& bytes, QString* error)
{
    auto list = std::make_shared<List>();
    if (looksBinary(bytes) && bytes.size() <= std::numeric_limits<uint32_t>::max()
        && scanBinaryPlist(bytes, expansionLimit(bytes.size()), list->trailer)) {
        list->bytes = bytes;
        const quint64 top = list->trailer.topObject;
        return PlistView(std::move(list), top, nullptr);
    }
    DecodeResult decoded = decode(bytes);
    if (!decoded.ok()) {
        if (error)
            *error = decoded.error;
        return PlistView();
    }
    list->decoded = std::move(decoded.value);
    const QVariant* top = &list->decoded;
    return PlistView(std::move(list), 0, top);
}

PlistView::Kind PlistView::kind() const
{
    if (!_list)
        return Kind::None;
    if (_decoded)
        return kindOfValue(*_decoded);
    return kindOfMarker(ScannedObjects(_list->bytes, _list->trailer).marker(_object));
}

qsizetype PlistView::size() const
{
    switch (kind()) {
    case Kind::Array:
    case Kind::Dictionary:
        if (_decoded)
            return _decoded->typeId() == QMetaType::QVariantList ? static_cast<const QVariantList*>(_decoded->constData())->size()
                                                                 : static_cast<const QVariantMap*>(_decoded->constData())->size();
        return qsizetype(ScannedObjects(_list->bytes, _list->trailer).contentsOf(_object).length);
    default:
        return 0;
    }
}

PlistView PlistView::at(qsizetype index) const
{
    if (kind() != Kind::Array || index < 0 || index >= size())
        return PlistView();
    if (_decoded)
        return child(0, &static_cast<const QVariantList*>(_decoded->constData())->at(index));
    const ScannedObjects objects(_list->bytes, _list->trailer);
    return child(objects.refAt(objects.contentsOf(_object), uint64_t(index)), nullptr);
}

PlistView PlistView::value(QAnyStringView key) const
{
    if (kind() != Kind::Dictionary)
        return PlistView();
    if (_decoded) {
        const auto* map = static_cast<const QVariantMap*>(_decoded->constData());
        const auto found = map->constFind(keyText(key));
        return found == map->cend() ? PlistView() : child(0, &found.value());
    }
    const ScannedObjects objects(_list->bytes, _list->trailer);
    const ScannedObjects::Contents dict = objects.contentsOf(_object);
    const std::optional<AsciiObject> asciiKey = shortAsciiObject(key);
    for (uint64_t i = 0; i < dict.length; ++i) {
        const uint64_t keyObject = objects.refAt(dict, i);
        if (asciiKey ? objects.holdsBytes(keyObject, *asciiKey) || objects.mayHoldOtherwise(keyObject, key)
                     : objects.textIs(keyObject, key))
            return child(objects.refAt(dict, dict.length + i), nullptr);
    }
    return PlistView();
}

QString PlistView::text() const
{
    if (kind() != Kind::Text)
        return QString();
    if (_decoded)
        return _decoded->toString();
    return ScannedObjects(_list->bytes, _list->trailer).text(_object);
}

QVariant PlistView::toVariant() const
{
    if (!_list)
        return QVariant();
    if (_decoded)
        return *_decoded;
    return ScannedObjects(_list->bytes, _list->trailer).decode(_object);
}

} // namespace PropertyList
