/*
 * Writes a libplist node tree as XML text, one element to a line and indented with tabs. Writer
 * walks the tree depth first: value writes a single node and passes arrays and dictionaries to
 * container, which calls value for their children one level deeper. All output gathers in one
 * buffer. The first fault is kept in _error, which stops the walk and makes run discard everything
 * written so far, so a caller gets a whole document or an empty array.
 */
#include "platform/plist/XmlPlistWriter.h"

#include "platform/plist/PlistDates.h"
#include "platform/plist/PlistNodes.h"
#include "platform/strings/TextFromBytes.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

namespace PropertyList::detail {

namespace {

// Ends with the plist element open; run adds the closing tag after the value.
const QByteArray kHeader = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n");

// XML 1.0 holds no control character but tab, line feed and carriage return, nor U+FFFE and
// U+FFFF, not even as a character reference; a reader refuses the whole file for one of them.
bool isXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    // The gap from 0xD800 to 0xDFFF shuts out surrogates, which are no characters by themselves;
    // escaped joins proper pairs before it asks.
    return c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Good for one run: _error is not cleared at the start, so a second run after a failure would fail
// as well.
class Writer {
public:
    QByteArray run(plist_t root, QString* error)
    {
        _out = kHeader;
        value(root, 0);
        if (!_error.isEmpty()) {
            if (error)
                *error = _error;
            return {};
        }
        _out += "</plist>\n";
        return _out;
    }

private:
    void indent(int depth) { _out.append(depth, '\t'); }

    // Content goes in as it is, so text must have passed through escaped first; numbers, dates and
    // base64 hold nothing that needs escaping.
    void element(int depth, const char* name, const QByteArray& content)
    {
        indent(depth);
        _out += '<';
        _out += name;
        _out += '>';
        _out += content;
        _out += "</";
        _out += name;
        _out += ">\n";
    }

    // The text escaped so that a reader gets back every character, a carriage return included
    // (a raw one would come back as a line feed); empty with _error set for text XML cannot hold.
    QByteArray escaped(const char* utf8, qsizetype length)
    {
        const QString text = TextFromBytes::fromUtf8(QByteArrayView(utf8, length));
        QByteArray out;
        out.reserve(length);
        // Characters are copied as the UTF-8 of their own code units: a one-character text made
        // from a U+FEFF would be taken for a byte-order mark and come out empty.
        for (qsizetype i = 0; i < text.size();) {
            // A character beyond U+FFFF takes two code units: U+1F600 is D83D DE00, so units is 2
            // and both are consumed together. A surrogate without its partner counts as one unit,
            // and isXmlChar then refuses it.
            const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            const QStringView character = QStringView(text).mid(i, units);
            const char32_t c = units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            i += units;
            if (!isXmlChar(c)) {
                _error = QStringLiteral("text holds the character U+%1, which XML cannot hold")
                             .arg(qulonglong(c), 4, 16, QLatin1Char('0'));
                return {};
            }
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // XML requires this escape only where the sign would end "]]>"; escaping each one
            // saves looking at the characters before it.
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default: out += character.toUtf8();
            }
        }
        return out;
    }

    // Seventeen significant digits are enough for any double to be read back exactly, so 0.1 is
    // written as 0.10000000000000001. A real 3.0 becomes just "3"; the <real> tag is what keeps it
    // a double when read. Infinities and NaN are spelled as the XML reader accepts them.
    static QByteArray realText(double real)
    {
        if (std::isnan(real))
            return QByteArrayLiteral("nan");
        if (std::isinf(real))
            return real > 0 ? QByteArrayLiteral("+infinity") : QByteArrayLiteral("-infinity");
        return QByteArray::number(real, 'g', 17);
    }

    void value(plist_t node, int depth)
    {
        if (!_error.isEmpty())
            return;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            indent(depth);
            _out += flag ? "<true/>\n" : "<false/>\n";
            return;
        }
        case PLIST_UINT: {
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            // The node holds the number as 64 unsigned bits; the cast brings back the sign, so a
            // raw value with all bits set is written as -1.
            element(depth, "integer", QByteArray::number(static_cast<qint64>(raw)));
            return;
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            element(depth, "real", realText(real));
            return;
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            element(depth, "string", escaped(text, qsizetype(length)));
            return;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            element(depth, "data", QByteArray(bytes, qsizetype(length)).toBase64());
            return;
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // Widened before multiplying, because 32 bits overflow after about 2.1 million
            // seconds, some 25 days from the reference date. The microseconds are left out, as the
            // format written below has no place for them.
            const QDateTime date = dateFromReferenceMSecs(qint64(seconds) * 1000);
            element(depth, "date", date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1());
            return;
        }
        case PLIST_ARRAY:
            container(node, depth, "array");
            return;
        case PLIST_DICT:
            container(node, depth, "dict");
            return;
        default:
            _error = QStringLiteral("unsupported property-list kind");
        }
    }

    // An empty container is written as a single tag, such as <array/>, which an XML reader takes
    // as a start and an end with nothing between. Otherwise children go one level deeper, and the
    // closing tag lines up with the opening one.
    void container(plist_t node, int depth, const char* name)
    {
        const bool isDict = plist_get_node_type(node) == PLIST_DICT;
        const uint32_t count = isDict ? plist_dict_get_size(node) : plist_array_get_size(node);
        indent(depth);
        if (count == 0) {
            _out += '<';
            _out += name;
            _out += "/>\n";
            return;
        }
        _out += '<';
        _out += name;
        _out += ">\n";
        if (isDict)
            dictEntries(node, depth + 1);
        else
            for (uint32_t i = 0; i < count && _error.isEmpty(); ++i)
                value(plist_array_get_item(node, i), depth + 1);
        indent(depth);
        _out += "</";
        _out += name;
        _out += ">\n";
    }

    void dictEntries(plist_t node, int depth)
    {
        // Key and value are written next to each other at the same depth, the order in which a
        // reader pairs them. The key comes without a length, so strlen measures it up to its
        // terminating zero; it is escaped like any other text and can fail the same way.
        forEachDictEntry(node, [&](const char* key, plist_t child) {
            element(depth, "key", escaped(key, qsizetype(std::strlen(key))));
            value(child, depth);
            return _error.isEmpty();
        });
    }

    QByteArray _out;
    QString _error;
};

} // namespace

QByteArray writeXmlPlist(plist_t root, QString* error)
{
    return Writer().run(root, error);
}

} // namespace PropertyList::detail
