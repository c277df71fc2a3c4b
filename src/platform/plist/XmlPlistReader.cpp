/*
 * Reads an XML property list into a QVariant by recursive descent over one QXmlStreamReader.
 * readDocument finds the plist element and hands its single child to readValue, which chooses a
 * method by element name; arrays and dictionaries call readValue again for what they hold. The
 * methods share the stream's position: each starts at its element's start tag and must leave the
 * stream on the matching end tag. An invalid QVariant means failure and is passed straight up,
 * while the reason waits in _error or in the stream until run reports it.
 */
#include "platform/plist/XmlPlistReader.h"

#include "platform/plist/PlistDates.h"
#include "platform/plist/PlistLimits.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <limits>

namespace PropertyList::detail {

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& xml)
        : _xml(xml)
    {
    }

    // Faults come from two places: _error, set by the methods here, and the stream's own error.
    // The first kind wins, and the stream's is used only when no method has spoken. The line
    // number is where the stream stopped, which may lie after the start of the faulty element.
    QVariant run(QString* error)
    {
        QVariant result = readDocument();
        if (_error.isEmpty() && _xml.hasError())
            _error = _xml.errorString();
        if (_error.isEmpty())
            return result;
        if (error)
            *error = QStringLiteral("line %1: %2").arg(_xml.lineNumber()).arg(_error);
        return {};
    }

private:
    // Keeps the first message, as it is the closest to the cause. When nextTag has already
    // recorded unexpected text inside an array, the caller's "unfinished <array>" does not replace
    // it. The invalid QVariant returned lets callers fail in one statement.
    QVariant failed(const QString& message)
    {
        if (_error.isEmpty())
            _error = message;
        return {};
    }

    // Moves to the next start or end element, skipping comments, whitespace and the like;
    // text outside a value element is a fault.
    QXmlStreamReader::TokenType nextTag()
    {
        while (!_xml.atEnd()) {
            const auto token = _xml.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement)
                return token;
            if (token == QXmlStreamReader::Characters && !_xml.isWhitespace()) {
                failed(QStringLiteral("unexpected text"));
                return QXmlStreamReader::Invalid;
            }
            if (token == QXmlStreamReader::Invalid)
                return token;
        }
        return QXmlStreamReader::Invalid;
    }

    QVariant readDocument()
    {
        if (nextTag() != QXmlStreamReader::StartElement || _xml.name() != u"plist")
            return failed(QStringLiteral("no <plist> element"));
        if (nextTag() != QXmlStreamReader::StartElement)
            return failed(QStringLiteral("<plist> holds no value"));
        QVariant value = readValue(0);
        // No message is needed here: the method that failed has set _error, or the stream holds an
        // error that run picks up.
        if (!value.isValid())
            return {};
        if (nextTag() != QXmlStreamReader::EndElement)
            return failed(QStringLiteral("<plist> holds more than one value"));
        // Anything after </plist> but comments and whitespace is a fault of the reader's own.
        while (!_xml.atEnd() && _xml.readNext() != QXmlStreamReader::Invalid) {
            if (_xml.tokenType() == QXmlStreamReader::StartElement || (_xml.isCharacters() && !_xml.isWhitespace()))
                return failed(QStringLiteral("content after </plist>"));
        }
        return value;
    }

    // Reads the element at the current start tag up to and including its end tag.
    QVariant readValue(int depth)
    {
        // The top value has depth 0, so a value at depth kMaxDepth is still read and one level
        // more is refused. This bounds the recursion, and with it the stack a deeply nested
        // document can use.
        if (depth > kMaxDepth)
            return failed(QStringLiteral("nested too deeply"));
        const auto name = _xml.name();
        if (name == u"dict")
            return readDict(depth);
        if (name == u"array")
            return readArray(depth);
        if (name == u"true" || name == u"false") {
            // Taken before nextTag() moves the stream, because name is only a view of the current
            // token's text.
            const bool flag = name == u"true";
            // Both <true/> and <true></true> arrive as a start and an end element, so both pass,
            // as do whitespace and comments between the tags.
            if (nextTag() != QXmlStreamReader::EndElement)
                return failed(QStringLiteral("<true/> and <false/> are empty"));
            return QVariant(flag);
        }
        if (name == u"string")
            return readText();
        if (name == u"integer")
            return readInteger();
        if (name == u"real")
            return readReal();
        if (name == u"data")
            return readData();
        if (name == u"date")
            return readDate();
        return failed(QStringLiteral("unknown element <%1>").arg(name));
    }

    // Text is kept exactly as written, without the trimming that numbers and dates get. An empty
    // <string/> gives an empty text in a valid QVariant, so it is not mistaken for a failure.
    QVariant readText()
    {
        QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (_xml.hasError())
            return {};
        return QVariant(text);
    }

    // Takes decimal, or hexadecimal after 0x in either case: "0x1F" gives 31. The sign can only
    // lead a decimal number, so "-0x1F" is refused, and so is 0xFFFFFFFFFFFFFFFF, which does not
    // fit 64 signed bits. Empty text is refused too.
    QVariant readInteger()
    {
        const QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        bool ok = false;
        const qint64 number = text.startsWith(u"0x", Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                            : text.toLongLong(&ok, 10);
        if (!ok)
            return failed(QStringLiteral("not a 64-bit integer: \"%1\"").arg(text));
        return QVariant(number);
    }

    QVariant readReal()
    {
        const QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        // The special values are matched without regard to case, so the "+infinity" and "nan" that
        // the XML writer produces come back as the same kinds of number.
        const QString lower = text.toLower();
        if (lower == u"nan")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == u"-inf" || lower == u"-infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return failed(QStringLiteral("not a real: \"%1\"").arg(text));
        return QVariant(number);
    }

    QVariant readData()
    {
        QByteArray text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).toLatin1();
        // Base64 in XML is usually wrapped and indented, and the strict decoding below stops at
        // any character outside its alphabet, so whitespace has to go first. Empty <data/> gives
        // an empty but valid byte array.
        text.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return failed(QStringLiteral("bad base64 in <data>"));
        return QVariant(*decoded);
    }

    QVariant readDate()
    {
        // Qt::ISODate also takes forms a property list does not use, such as a time without a
        // zone, so the pattern fixes the shape. The date's validity is checked as well, since
        // 2023-02-30T00:00:00Z fits the pattern but is no day.
        static const QRegularExpression format(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
        const QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        if (!format.match(text).hasMatch() || !date.isValid())
            return failed(QStringLiteral("not a date: \"%1\"").arg(text));
        if (!isReferenceSecondsInRange(referenceMSecsFromDate(date) / 1000))
            return failed(QStringLiteral("date outside 1933 to 2069: \"%1\"").arg(text));
        return QVariant(date.toUTC());
    }

    // One bad item fails the whole array, so no partial list is returned. Input that ends before
    // </array> makes nextTag return Invalid and is reported as unfinished.
    QVariant readArray(int depth)
    {
        QVariantList list;
        for (;;) {
            const auto token = nextTag();
            if (token == QXmlStreamReader::EndElement)
                return QVariant(list);
            if (token != QXmlStreamReader::StartElement)
                return failed(QStringLiteral("unfinished <array>"));
            QVariant item = readValue(depth + 1);
            if (!item.isValid())
                return {};
            list.append(item);
        }
    }

    // Entries are strict pairs: a key element, then one value element. A key that occurs twice
    // keeps its later value, because insert replaces the earlier one. The map sorts by key, so the
    // order in the document is lost.
    QVariant readDict(int depth)
    {
        QVariantMap map;
        for (;;) {
            auto token = nextTag();
            if (token == QXmlStreamReader::EndElement)
                return QVariant(map);
            if (token != QXmlStreamReader::StartElement || _xml.name() != u"key")
                return failed(QStringLiteral("<dict> entry without <key>"));
            const QString key = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            // Checked before moving on, so that a fault within the key, such as a nested element,
            // is reported in the stream's words and not as a missing value.
            if (_xml.hasError())
                return {};
            if (nextTag() != QXmlStreamReader::StartElement)
                return failed(QStringLiteral("<key>%1</key> without a value").arg(key));
            QVariant item = readValue(depth + 1);
            if (!item.isValid())
                return {};
            map.insert(key, item);
        }
    }

    QXmlStreamReader _xml;
    QString _error;
};

} // namespace

// Each call has a Reader of its own, so no position or error carries over from one document to the
// next.
QVariant readXmlPlist(const QByteArray& xml, QString* error)
{
    return Reader(xml).run(error);
}

} // namespace PropertyList::detail
