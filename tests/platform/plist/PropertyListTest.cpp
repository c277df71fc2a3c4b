/*
 * Exercises conversion between QVariant trees and property list bytes, in binary and XML, from
 * plain round trips to damaged and hostile input. Round trips pass a value through encode() and
 * hand the bytes to decode(), which is given no format and has to recognise it from the bytes. A
 * refusal shows as an empty byte array from encode(), and as a result whose ok() is false from
 * decode(). Binary files that need a particular object graph are assembled byte by byte by small
 * helpers, so offsets, references and counts are under the tests' control. The tests share helpers
 * but no mutable state, so they can run in any order.
 */
#include "platform/plist/PropertyList.h"
#include "support/CraftedPlists.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using PropertyList::Format;

// One value of every kind, nested, with the awkward cases of each: negative and 64-bit integers,
// integral reals, empty and binary data, text needing XML escapes, dates before and after 2001.
QVariantMap everyKind()
{
    // Empty containers sit beside a map within a list within a map, so both container kinds are
    // met empty and below the top level.
    QVariantMap inner;
    inner.insert(QStringLiteral("empty dict"), QVariantMap());
    inner.insert(QStringLiteral("empty array"), QVariantList());
    inner.insert(QStringLiteral("deeper"), QVariantList{QVariantMap{{QStringLiteral("x"), qint64(1)}}});

    QVariantMap map;
    map.insert(QStringLiteral("true"), true);
    map.insert(QStringLiteral("false"), false);
    map.insert(QStringLiteral("zero"), qint64(0));
    map.insert(QStringLiteral("negative"), qint64(-5));
    // Both ends of the signed range: a detour through double, exact only up to 2^53, would change
    // the maximum.
    map.insert(QStringLiteral("int64 max"), std::numeric_limits<qint64>::max());
    map.insert(QStringLiteral("int64 min"), std::numeric_limits<qint64>::min());
    // Must come back as a double, although its text or value alone could pass for the integer 3.
    map.insert(QStringLiteral("integral real"), 3.0);
    map.insert(QStringLiteral("real"), 0.1);
    map.insert(QStringLiteral("negative real"), -2.5e-300);
    map.insert(QStringLiteral("infinity"), std::numeric_limits<double>::infinity());
    map.insert(QStringLiteral("minus infinity"), -std::numeric_limits<double>::infinity());
    map.insert(QStringLiteral("text"), QStringLiteral("a <b> & \"c\" 'd' é 漢字 😀"));
    map.insert(QStringLiteral("empty text"), QString(""));
    // The length is given because the first byte is NUL: measured as a C string, the data would be
    // empty. It counts three escaped bytes, a space and the six letters of "binary".
    map.insert(QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 10));
    map.insert(QStringLiteral("empty data"), QByteArray(""));
    // Binary lists count dates in seconds from this moment, so it is stored as 0 and the next
    // entry as a negative number.
    map.insert(QStringLiteral("reference date"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    map.insert(QStringLiteral("before 2001"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    map.insert(QStringLiteral("after 2001"), QDateTime(QDate(2026, 12, 16), QTime(7, 30, 1), Qt::UTC));
    // Integer, real, text and boolean forms of one value side by side, to catch a reader or writer
    // that merges them.
    map.insert(QStringLiteral("array"), QVariantList{qint64(1), 1.0, QStringLiteral("1"), true});
    map.insert(QStringLiteral("dict"), inner);
    map.insert(QStringLiteral("ключ <&>"), QStringLiteral("key needing escapes"));
    return map;
}

// Compares kinds as well as values: QVariant's own == calls 3 and 3.0 equal.
void expectSameKinds(const QVariant& expected, const QVariant& actual, const QString& where)
{
    // Every level of the recursion adds its path to the trace, so a failure deep inside is
    // reported with its place, such as "root/array/1".
    SCOPED_TRACE(where.toStdString());
    if (expected.typeId() == QMetaType::QVariantMap) {
        // A failed ASSERT leaves only this call. The caller's loop goes on with the next entry, so
        // one run can report several differences.
        ASSERT_EQ(actual.typeId(), QMetaType::QVariantMap);
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // Comparing the key lists first catches extra keys, which the loop over the expected map
        // would not visit, and makes sure that a.value() below finds each key instead of returning
        // an invalid default.
        ASSERT_EQ(e.keys(), a.keys());
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameKinds(it.value(), a.value(it.key()), where + QLatin1Char('/') + it.key());
        // Stops before the final comparison, whose == would look at the whole container again
        // without regard to number kinds.
        return;
    }
    if (expected.typeId() == QMetaType::QVariantList) {
        ASSERT_EQ(actual.typeId(), QMetaType::QVariantList);
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        // Must hold before the loop, which indexes both lists up to the expected size.
        ASSERT_EQ(e.size(), a.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameKinds(e[i], a[i], where + QLatin1Char('/') + QString::number(i));
        return;
    }
    // Turned into QString because EXPECT_EQ on two const char pointers compares addresses; a
    // mismatch then also prints the readable type names.
    EXPECT_EQ(QString::fromLatin1(expected.metaType().name()), QString::fromLatin1(actual.metaType().name()));
    EXPECT_EQ(expected, actual);
}

// Holds no state: the parameter is the format to encode to, and each TEST_P below runs once per
// format.
class PropertyListFormats : public testing::TestWithParam<Format> {};

TEST_P(PropertyListFormats, RoundTripsEveryKindWithItsType)
{
    const QVariantMap original = everyKind();
    const QByteArray bytes = PropertyList::encode(original, GetParam());
    // An empty array is how encode() reports a value it cannot write, so this separates a failed
    // write from a failed read.
    ASSERT_FALSE(bytes.isEmpty());
    const auto result = PropertyList::decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    expectSameKinds(original, result.value, QStringLiteral("root"));
}

TEST_P(PropertyListFormats, TopLevelScalarsRoundTrip)
{
    // The root of a list need not be a container. 42 and 42.0 differ in kind only, which
    // expectSameKinds() tells apart.
    for (const QVariant& value : {QVariant(qint64(42)), QVariant(42.0), QVariant(QStringLiteral("x")), QVariant(false)}) {
        const auto result = PropertyList::decode(PropertyList::encode(value, GetParam()));
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        expectSameKinds(value, result.value, QString::fromLatin1(value.metaType().name()));
    }
}

TEST_P(PropertyListFormats, RefusesWhatAPropertyListCannotHold)
{
    // One bad value spoils the whole list, however deep it sits: nothing is dropped or replaced.
    // The largest quint64 fails for its value, not its type, since it exceeds the signed 64-bit
    // maximum, while a quint64 of 9 is accepted further down. The year 2100 lies 3,124,137,600
    // seconds after 2001, more than a signed 32-bit count can hold. A QDate without a time is not
    // taken for a date either.
    const QVariant unencodable[] = {
        QVariant(),
        QVariant(QDate(2020, 1, 1)),
        QVariantList{qint64(1), QVariant::fromValue(QPoint(1, 2))},
        QVariantMap{{QStringLiteral("deep"), QVariantMap{{QStringLiteral("bad"), QVariant()}}}},
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)),
    };
    for (const QVariant& value : unencodable)
        EXPECT_TRUE(PropertyList::encode(value, GetParam()).isEmpty()) << value.metaType().name();
}

// The lambda replaces the default numeric suffix, so the tests are listed as ".../Binary" and
// ".../Xml". GoogleTest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BinaryAndXml, PropertyListFormats, testing::Values(Format::Binary, Format::Xml),
                         [](const auto& info) { return info.param == Format::Binary ? "Binary" : "Xml"; });

TEST(PropertyList, SmallerNumericTypesAreWrittenAsIntegersAndReals)
{
    // Narrower types widen on writing and do not return as they were: int and uint come back as
    // qint64, float as double, and a QStringList as a plain QVariantList.
    const QVariantList in{QVariant(int(7)), QVariant(uint(8)), QVariant(float(1.5f)), QVariant(quint64(9)),
                          QVariant(QStringList{QStringLiteral("a")})};
    const auto result = PropertyList::decode(PropertyList::encode(in));
    ASSERT_TRUE(result.ok());
    const QVariantList out = result.value.toList();
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(out[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(out[2].typeId(), QMetaType::Double);
    EXPECT_EQ(out[3].toLongLong(), 9);
    EXPECT_EQ(out[4], QVariant(QVariantList{QStringLiteral("a")}));
}

TEST(PropertyList, BinaryKeepsDatesToTheMillisecondAndXmlToTheSecond)
{
    // A quarter of a second is exact in a double, so binary has no rounding to hide here. Before
    // 2001 the count of seconds is negative, and cutting the fraction towards zero would move the
    // time forward to 12:00:01 rather than back to 12:00:00.
    const QDateTime date(QDate(1990, 6, 1), QTime(12, 0, 0, 250), Qt::UTC);
    EXPECT_EQ(PropertyList::decode(PropertyList::encode(date, Format::Binary)).value.toDateTime(), date);
    // Fractions the file keeps as a double that falls just short of the millisecond.
    for (int millis : {1, 458, 999}) {
        // Around 819 million seconds after 2001, neighbouring doubles lie about 0.0000001 s apart,
        // so .458 is stored only approximately. A reader that cut instead of rounding could return
        // 457 ms.
        const QDateTime precise(QDate(2026, 12, 16), QTime(21, 54, 8, millis), Qt::UTC);
        EXPECT_EQ(PropertyList::decode(PropertyList::encode(precise, Format::Binary)).value.toDateTime(), precise) << millis;
    }
    // XML has no fractions of a second; the time is cut towards the past, also before 2001.
    EXPECT_EQ(PropertyList::decode(PropertyList::encode(date, Format::Xml)).value.toDateTime(),
              QDateTime(QDate(1990, 6, 1), QTime(12, 0, 0), Qt::UTC));
}

TEST(PropertyList, ReadsXmlWrittenByOthers)
{
    // Gathers forms that are valid but differ in style: a DOCTYPE, a comment, tabs between
    // elements, a hexadecimal integer, base64 broken over lines and a CDATA section.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
	<key>ZBCacheDaysOld</key>
	<real>360</real>
	<key>ZBImageMinSizeBytes</key>
	<integer>4096</integer>
	<key>hex</key>
	<integer>0x1F</integer>
	<key>when</key>
	<date>2001-01-01T00:01:00Z</date>
	<key>blob</key>
	<data>
	AAEC
	/w==
	</data>
	<key>cdata</key>
	<string><![CDATA[a<b]]></string>
	<key>flags</key>
	<array><true/><false/></array>
</dict>
</plist>
)";
    const auto result = PropertyList::decode(xml);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QVariantMap map = result.value.toMap();
    // The element decides the kind, not its text: 360 has no fraction and is still a real.
    EXPECT_EQ(map.value("ZBCacheDaysOld").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("ZBCacheDaysOld").toDouble(), 360.0);
    EXPECT_EQ(map.value("ZBImageMinSizeBytes").typeId(), QMetaType::LongLong);
    // 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(map.value("hex").toLongLong(), 31);
    EXPECT_EQ(map.value("when").toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC));
    // AAEC gives the bytes 00 01 02 and /w== gives ff, once the line break and tabs between them
    // are skipped. The length is explicit because of the leading NUL.
    EXPECT_EQ(map.value("blob").toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(map.value("cdata").toString(), QStringLiteral("a<b"));
    EXPECT_EQ(map.value("flags"), QVariant(QVariantList{true, false}));
}

TEST(PropertyList, EveryPrefixOfABinaryListFails)
{
    const QByteArray bytes = PropertyList::encode(everyKind(), Format::Binary);
    // Shows that the uncut bytes are readable; otherwise the failures below would prove nothing
    // about the cut.
    ASSERT_TRUE(PropertyList::decode(bytes).ok());
    // Starts with no bytes at all and stops one short of the full list. The trailer is found from
    // the end of the file, so even a single missing byte shifts every field read from it.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const auto result = PropertyList::decode(bytes.left(length));
        EXPECT_FALSE(result.ok()) << "prefix of " << length << " bytes";
        // A failed read must not hand out the part it had managed to build.
        EXPECT_FALSE(result.value.isValid()) << "prefix of " << length << " bytes";
    }
}

TEST(PropertyList, EveryTruncationOfAnXmlListFails)
{
    const QByteArray bytes = PropertyList::encode(everyKind(), Format::Xml);
    // Past "</plist>" only the final line break is left to cut.
    const qsizetype end = bytes.lastIndexOf("</plist>") + qsizetype(strlen("</plist>"));
    // The longest prefix tried ends in "</plist", so a document lacking just its last bracket has
    // to fail too.
    for (qsizetype length = 0; length < end; ++length)
        EXPECT_FALSE(PropertyList::decode(bytes.left(length)).ok()) << "prefix of " << length << " bytes";
}

TEST(PropertyList, RefusesMalformedBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Starts from a valid encoding and damages one field, so the rest of the file gives no other
    // reason to refuse it.
    QByteArray badTrailer = PropertyList::encode(QVariantList{qint64(1), qint64(2)}, Format::Binary);
    badTrailer[badTrailer.size() - 1] = char(0xff);   // offset table beyond the data
    QByteArray hugeCount = PropertyList::encode(QVariantList{qint64(1)}, Format::Binary);
    // Bytes 8 to 15 of the 32-byte trailer hold the number of objects, high byte first. Filled
    // with 0x7f they claim about 9.2 * 10^18, for which no offset table could fit in the file.
    for (int i = 8; i < 16; ++i)
        hugeCount[hugeCount.size() - 32 + i] = char(0x7f);
    // An array holding itself: a reader that follows references blindly never ends.
    QByteArray selfContaining("bplist00\xa1\x00\x08", 11);
    // Of the eleven bytes above, a1 at byte 8 opens an array of one, the 00 after it refers to
    // object 0, and the 08 at byte 10 is the offset table, placing object 0 at byte 8. Trailer
    // bytes 16 to 23 stay zero, which makes that same object the top one.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;     // offset size
    trailer[7] = 1;     // reference size
    trailer[15] = 1;    // one object
    trailer[31] = 10;   // offset table at byte 10
    selfContaining.append(trailer);
    // Covers the binary container first, then the structure of the XML document, then the text
    // inside single elements. 18446744073709551615 is 2^64 - 1, which no signed 64-bit integer
    // holds, and "3,5" uses a comma where a real needs a point.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"binary array containing itself", selfContaining},
        {"garbage", QByteArray("\x13\x37 not a plist at all", 22)},
        {"binary magic only", QByteArray("bplist00")},
        {"other binary version", QByteArray("bplist15").append(40, '\0')},
        {"binary trailer pointing outside", badTrailer},
        {"binary object count overflowing", hugeCount},
        {"no plist element", QByteArray("<?xml version=\"1.0\"?><dict/>")},
        {"empty plist", QByteArray("<plist/>")},
        {"two values", QByteArray("<plist><true/><false/></plist>")},
        {"integer not a number", QByteArray("<plist><integer>abc</integer></plist>")},
        {"integer beyond 64 bits", QByteArray("<plist><integer>18446744073709551615</integer></plist>")},
        {"real not a number", QByteArray("<plist><real>3,5</real></plist>")},
        {"bad base64", QByteArray("<plist><data>!!!</data></plist>")},
        {"bad date", QByteArray("<plist><date>yesterday</date></plist>")},
        {"key without value", QByteArray("<plist><dict><key>a</key></dict></plist>")},
        {"value without key", QByteArray("<plist><dict><string>a</string></dict></plist>")},
        {"unknown element", QByteArray("<plist><color>red</color></plist>")},
        {"element inside a string", QByteArray("<plist><string>a<b/></string></plist>")},
        {"stray text", QByteArray("<plist>text<true/></plist>")},
        {"content after the plist", QByteArray("<plist><true/></plist><plist><true/></plist>")},
        {"unclosed tags", QByteArray("<plist><array><true/>")},
        {"not well formed", QByteArray("<plist><array></plist></array>")},
    };
    for (const Case& c : cases) {
        const auto result = PropertyList::decode(c.bytes);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(result.value.isValid()) << c.name;
    }
}

TEST(PropertyList, CorruptedBinaryBytesNeverCrash)
{
    // Every single byte flipped in turn: some flips still decode to something, none may crash or
    // read outside the buffer (run under AddressSanitizer to see the latter).
    const QByteArray bytes = PropertyList::encode(everyKind(), Format::Binary);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A fresh copy each time, so exactly one byte differs from the valid list.
        QByteArray corrupt = bytes;
        // Inverts all eight bits, so the byte is certain to change whatever it held.
        corrupt[i] = char(corrupt[i] ^ 0xff);
        const auto result = PropertyList::decode(corrupt);
        // Either outcome is accepted, but the two signs must agree: success comes with a value and
        // failure without one.
        EXPECT_EQ(result.ok(), result.value.isValid()) << "byte " << i;
    }
}

// A binary list of the given objects (references two bytes wide, offsets four), the first on top.
QByteArray binaryList(const QList<QByteArray>& objects)
{
    // The parts follow the order of the format: magic, objects, offset table, trailer. The table
    // is collected separately because it can be placed only after the last object.
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // Taken before the object is appended, so it is where the object starts; the first one
        // starts at byte 8, right after the magic.
        const quint32 offset = quint32(bytes.size());
        // High byte first, as binary lists store all their numbers.
        table.append(char(offset >> 24)).append(char(offset >> 16)).append(char(offset >> 8)).append(char(offset));
        bytes.append(object);
    }
    // Must be read before the table is appended, as it marks where the table begins.
    const quint64 tableOffset = quint64(bytes.size());
    bytes.append(table);
    // Bytes 16 to 23 name the top object and stay zero, which puts the first object of the list on
    // top.
    QByteArray trailer(32, '\0');
    // Offset size and reference size. They have to match the four bytes written per table entry
    // above and the two that reference() produces.
    trailer[6] = 4;
    trailer[7] = 2;
    // Writes the object count to bytes 8 to 15 and the table offset to bytes 24 to 31. The shift
    // runs from 56 down to 0, so the highest byte comes first.
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = char(quint64(objects.size()) >> (56 - 8 * i));
        trailer[24 + i] = char(tableOffset >> (56 - 8 * i));
    }
    return bytes.append(trailer);
}

// An object's number as it appears inside arrays and dictionaries of binaryList(): two bytes, high
// one first, so 300 becomes 01 2c. Numbers above 65535 do not fit.
QByteArray reference(int object)
{
    return QByteArray(1, char(object >> 8)).append(char(object));
}

// levels arrays, each naming the next one twice, over one integer: 2^levels leaves when expanded.
QByteArray doublingChain(int levels)
{
    QList<QByteArray> objects;
    // a2 marks an array of two elements. Object i refers twice to object i + 1, so the last array
    // points at the integer appended after the loop. Ten levels make 11 objects and 1,024 leaves.
    for (int i = 0; i < levels; ++i)
        objects.append(QByteArray("\xa2", 1).append(reference(i + 1)).append(reference(i + 1)));
    // 10 marks an integer of one byte, here 7.
    objects.append(QByteArray("\x10\x07", 2));
    return binaryList(objects);
}

// Builds a list whose only object is a date: the marker 33 followed by the eight bytes of the
// double, high byte first. Taking the raw double lets tests store infinity, NaN and dates that
// encode() refuses.
QByteArray binaryDate(double secondsSince2001)
{
    quint64 bits = 0;
    // Copies the bit pattern; a cast to quint64 would convert the number and lose its fraction.
    std::memcpy(&bits, &secondsSince2001, sizeof bits);
    QByteArray object("\x33", 1);
    for (int i = 0; i < 8; ++i)
        object.append(char(bits >> (56 - 8 * i)));
    return binaryList({object});
}

TEST(PropertyList, BinaryObjectGraphIsCheckedBeforeLibplistReadsIt)
{
    // 244 bytes found in a file's attribute: forty levels of arrays naming the next one twice, over
    // a one-letter string.
    const QByteArray found = QByteArray::fromHex(
        "62706c6973743030a20101a20202a20303a20404a20505a20606a20707a20808a20909a20a0aa20b0ba20c0ca20d0da20e0ea20f"
        "0fa21010a21111a21212a21313a21414a21515a21616a21717a21818a21919a21a1aa21b1ba21c1ca21d1da21e1ea21f1fa22020"
        "a22121a22222a22323a22424a22525a22626a22727a2282851780008000b000e001100140017001a001d0020002300260029002c"
        "002f003200350038003b003e004100440047004a004d0050005300560059005c005f006200650068006b006e007100740077007a"
        "007d00800000000000000201000000000000002900000000000000000000000000000082");
    // fromHex() silently skips characters that are not hex digits, so a slip in the literal would
    // show only as a different size.
    ASSERT_EQ(found.size(), 244);
    struct Case {
        const char* name;
        QByteArray bytes;
        // Both outcomes are listed, so a limit set too tight fails here just as one set too loose
        // does.
        bool readable;
    };
    // Forty doublings take 406 bytes and would expand to 2^40 leaves, about 1.1 * 10^12;
    // twenty-five still give 33,554,432, but ten only 1,024. In the key cases d1 opens a
    // dictionary of one pair, with object 1 as key and object 2, the boolean true, as value. The
    // marker 53 announces three characters of text. It stands in a literal of its own because the
    // "a" after it would otherwise be read as another hex digit.
    const Case cases[] = {
        {"found in an attribute", found, false},
        {"forty doublings", doublingChain(40), false},
        {"twenty-five doublings", doublingChain(25), false},
        // Sharing on a modest scale is how writers save space and stays readable.
        {"ten doublings", doublingChain(10), true},
        {"nested 512 deep", CraftedPlists::nestedArrays(512), true},
        {"nested 513 deep", CraftedPlists::nestedArrays(513), false},
        {"nested 20000 deep", CraftedPlists::nestedArrays(20000), false},
        // libplist ends the process on a dictionary key holding a NUL.
        {"key holding a NUL", binaryList({QByteArray("\xd1\x00\x01\x00\x02", 5), QByteArray("\x53" "a\0b", 4),
                                          QByteArray("\x09", 1)}), false},
        {"key that is a number", binaryList({QByteArray("\xd1\x00\x01\x00\x02", 5), QByteArray("\x10\x01", 2),
                                             QByteArray("\x09", 1)}), false},
        {"key that is text", binaryList({QByteArray("\xd1\x00\x01\x00\x02", 5), QByteArray("\x53" "a-b", 4),
                                         QByteArray("\x09", 1)}), true},
    };
    for (const Case& c : cases) {
        const auto result = PropertyList::decode(c.bytes);
        EXPECT_EQ(result.ok(), c.readable) << c.name << ": " << result.error.toStdString();
    }
    const auto shared = PropertyList::decode(doublingChain(10));
    ASSERT_TRUE(shared.ok());
    // The shared object is delivered at both places that name it, not just at the first.
    EXPECT_EQ(shared.value.toList().size(), 2);
}

TEST(PropertyList, ValuesOurEncoderSharesStayReadable)
{
    // libplist writes equal values once; a list of many equal texts must read back whole.
    const QString text(2000, QLatin1Char('x'));
    // Each map repeats the same 2,000 characters, so the list expands to some four million from a
    // file of less than 100,000 bytes. A limit on expansion has to leave room for this.
    QVariantList list;
    for (int i = 0; i < 2000; ++i)
        list.append(QVariantMap{{QStringLiteral("name"), text}, {QStringLiteral("flag"), true}});
    const QByteArray bytes = PropertyList::encode(list, Format::Binary);
    // Confirms that the texts really were shared; written out one by one they would take about 4
    // MB, and the test would say nothing about sharing.
    ASSERT_LT(bytes.size(), 100000);
    const auto result = PropertyList::decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.toList(), list);
}

TEST(PropertyList, DatesOutsideTheFormatsRangeAreRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // The earliest date accepted is -2^31 seconds, late in 1932, so 1900 falls before it and 2100
    // lies beyond 2^31 - 1. NaN needs its own case because it compares false with both limits, and
    // a test for "too small or too large" would let it through. The XML cases put the same years
    // through the text form.
    const Case cases[] = {
        {"binary 2026", binaryDate(851'500'000.0), true},
        {"binary first second held", binaryDate(-2147483648.0), true},
        {"binary 2100", binaryDate(3'124'137'600.0), false},
        {"binary 1900", binaryDate(-3'187'296'000.0), false},
        {"binary infinity", binaryDate(std::numeric_limits<double>::infinity()), false},
        {"binary not a number", binaryDate(std::numeric_limits<double>::quiet_NaN()), false},
        {"xml 2026", QByteArray("<plist><date>2026-12-16T07:30:01Z</date></plist>"), true},
        {"xml 2100", QByteArray("<plist><date>2100-01-01T00:00:00Z</date></plist>"), false},
        {"xml 1900", QByteArray("<plist><date>1900-01-01T00:00:00Z</date></plist>"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyList::decode(c.bytes).ok(), c.readable) << c.name;
}

TEST(PropertyList, XmlHoldsEveryTextItCanAndRefusesTheRest)
{
    // Text read from a binary list may hold anything; what XML can hold comes back unchanged.
    // A U+FEFF inside a text is a character like any other, not a byte-order mark.
    for (const QString& awkward : {QStringLiteral("cr\r lf\n tab\t crlf\r\n & < > ]]> \"' \u00a0\uFFFD 😀"),
                                   QStringLiteral("\uFEFF"), QStringLiteral("\u722F\u5088\u6374\u7572\uFEFF"),
                                   QStringLiteral("\uFEFF\uFEFFtag")}) {
        // The date sends a binary list through libplist's reader rather than our own.
        const QVariantMap map{{awkward, awkward}, {QStringLiteral("list"), QVariantList{awkward}},
                              {QStringLiteral("date"), QDateTime(QDate(2026, 12, 18), QTime(3, 0), Qt::UTC)}};
        // Each text serves as key, as value and as list element. XML parsers turn a bare CR and a
        // CR LF pair into a single LF, so a carriage return survives only if written as a
        // character reference, and "]]>" may not stand unescaped in text.
        for (Format format : {Format::Xml, Format::Binary}) {
            const auto result = PropertyList::decode(PropertyList::encode(map, format));
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            EXPECT_EQ(result.value, QVariant(map)) << awkward.toStdString() << (format == Format::Xml ? " XML" : " binary");
        }
    }

    // XML 1.0 excludes these characters even as character references, so there is no escape to
    // fall back on, while a binary list carries them without trouble.
    for (const QString& text : {QStringLiteral("bell\a"), QStringLiteral("esc\x1b"), QStringLiteral("\uFFFE")}) {
        const QByteArray binary = PropertyList::encode(QVariantList{text}, Format::Binary);
        ASSERT_FALSE(binary.isEmpty());
        const auto read = PropertyList::decode(binary);
        ASSERT_TRUE(read.ok());
        // Takes the value just read from binary, the way such a text would reach the XML writer
        // when a list is converted. Refusing it keeps the writer from producing a document that no
        // parser accepts.
        EXPECT_TRUE(PropertyList::encode(read.value, Format::Xml).isEmpty()) << text.toStdString();
        EXPECT_TRUE(PropertyList::encode(QVariantMap{{text, true}}, Format::Xml).isEmpty()) << "as key";
    }
    // libplist takes text as C strings of UTF-8: a NUL would cut it short and an unpaired
    // surrogate come back as another character, in either format.
    const QString nul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    const QString surrogate = QStringLiteral("half ") + QChar(0xD83D);
    // Tried as a value and as a key, since a dictionary's keys are text as well.
    for (const QString& text : {nul, surrogate}) {
        for (Format format : {Format::Binary, Format::Xml}) {
            EXPECT_TRUE(PropertyList::encode(text, format).isEmpty());
            EXPECT_TRUE(PropertyList::encode(QVariantMap{{text, true}}, format).isEmpty());
        }
    }
}

// A file attribute may have been written by anything: a value read from one expands to no more
// than its own size allows, so lists naming one object from many places are refused at once,
// while a real attribute value of up to 4 KB, shared texts included, reads as it always did.
TEST(PropertyList, AttributeValuesExpandOnlyAsFarAsTheirSize)
{
    QVariantList tags;
    // Each tag carries the list's current size as its number, so no two are equal and none can be
    // shared. The list ends at the first size of 4,000 bytes or more.
    while (PropertyList::encode(tags, Format::Binary).size() < 4000)
        tags << QStringLiteral("Tag number %1").arg(tags.size());
    // The opposite case: one text named 200 times, so the file stays small while the value read
    // from it is much larger.
    const QVariantList sharedTag(200, QStringLiteral("Holiday 2026"));
    const QVariantMap nested{{QStringLiteral("tags"), tags.mid(0, 20)}, {QStringLiteral("rating"), qint64(4)}};
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"array chain of 20 levels", CraftedPlists::arrayChain(20), false},
        {"array chain of 24 levels", CraftedPlists::arrayChain(24), false},
        {"array chain of 40 levels", CraftedPlists::arrayChain(40), false},
        {"dictionary chain of 24 levels", CraftedPlists::dictionaryChain(24), false},
        {"14-way fan of 5 levels", CraftedPlists::fan(14, 5), false},
        {"array chain over a date", CraftedPlists::arrayChainOverDate(20), false},
        {"array chain of 3 levels", CraftedPlists::arrayChain(3), true},
        {"4 KB of tags", PropertyList::encode(tags, Format::Binary), true},
        {"one tag 200 times", PropertyList::encode(sharedTag, Format::Binary), true},
        {"a dictionary", PropertyList::encode(nested, Format::Binary), true},
        {"4 KB of tags in XML", PropertyList::encode(tags, Format::Xml), true},
    };
    for (const auto& c : cases) {
        // Goes through the separate entry point for attribute values, whose limit follows the size
        // of the input.
        const auto read = PropertyList::decodeAttributeValue(c.bytes);
        EXPECT_EQ(read.ok(), c.readable) << c.name << ": " << read.error.toStdString();
        // Where the value is accepted it must equal what decode() returns: the stricter limit
        // decides only whether a value is read, not what it contains. Refused inputs are not
        // passed to decode() here.
        if (c.readable) {
            EXPECT_EQ(read.value, PropertyList::decode(c.bytes).value) << c.name;
        }
    }
}

TEST(PropertyList, FilesAreWrittenWholeAndReadBack)
{
    // Removes the directory and the files in it when the test ends, also after a failed ASSERT.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    QString error;
    ASSERT_TRUE(PropertyList::writeFile(path, everyKind(), Format::Xml, &error)) << error.toStdString();
    const auto result = PropertyList::readFile(path);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // everyKind() builds the same map on each call, so a second call serves as the expected value.
    expectSameKinds(everyKind(), result.value, QStringLiteral("file"));

    // A value that cannot be written leaves the old file as it was.
    EXPECT_FALSE(PropertyList::writeFile(path, QVariant::fromValue(QPoint()), Format::Xml, &error));
    // The reason reaches the caller through the pointer, next to the false return value.
    EXPECT_FALSE(error.isEmpty());
    // Checks that the earlier file is still there and parses, so the failed write neither emptied
    // nor removed it.
    EXPECT_TRUE(PropertyList::readFile(path).ok());

    const auto missing = PropertyList::readFile(dir.filePath(QStringLiteral("missing.plist")));
    EXPECT_FALSE(missing.ok());
    // The message has to name the file, so that a user can tell which one could not be read.
    EXPECT_TRUE(missing.error.contains(QStringLiteral("missing.plist")));
}

} // namespace
