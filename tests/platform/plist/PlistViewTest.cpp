#include "platform/plist/PlistView.h"
#include "platform/plist/PropertyList.h"
#include "support/CraftedPlists.h"

#include <QDateTime>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

// The view against the full decode: every object it hands out, found by walking it as a client
// does (items by index, values by key), must be what decode gives at that place, kinds included;
// and it must refuse exactly the lists decode refuses.

namespace {

using PropertyList::PlistView;
using Kind = PlistView::Kind;

Kind expectedKind(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::Double:
        return Kind::Real;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QVariantList:
        return Kind::Array;
    case QMetaType::QVariantMap:
        return Kind::Dictionary;
    default:
        return Kind::None;
    }
}

// Where the view first differs from the decoded value, walking both; nothing when they agree.
std::optional<QString> firstViewMismatch(const PlistView& view, const QVariant& expected, const QString& where = u"top"_qs)
{
    if (view.kind() != expectedKind(expected))
        return where + u": kind"_qs;
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = expected.toMap();
        if (view.size() != map.size())
            return where + u": size"_qs;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (auto mismatch = firstViewMismatch(view.value(it.key()), it.value(), where + u'/' + it.key()))
                return mismatch;
        }
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList list = expected.toList();
        if (view.size() != list.size())
            return where + u": size"_qs;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (auto mismatch = firstViewMismatch(view.at(i), list[i], where + u'/' + QString::number(i)))
                return mismatch;
        }
    } else {
        const QVariant value = view.toVariant();
        // Reals by their bits, so -0.0 and NaN count too; QVariant's == calls 3 and 3.0 equal.
        const bool same = value.typeId() == expected.typeId()
            && (expected.typeId() == QMetaType::Double ? std::memcmp(value.constData(), expected.constData(), sizeof(double)) == 0
                                                       : value == expected);
        if (!same)
            return where + u": value"_qs;
        // A text read alone is the decoded text; any other leaf has none.
        const QString text = view.text();
        if (expected.typeId() == QMetaType::QString ? text != expected.toString() : !text.isNull())
            return where + u": text"_qs;
        return std::nullopt;
    }
    // A container decoded whole as well as walked.
    if (view.toVariant() != expected)
        return where + u": decoded whole"_qs;
    if (!view.text().isNull())
        return where + u": a container's text"_qs;
    return std::nullopt;
}

// A page of results as the server writes one: items of the same dozen keys, texts many share.
QVariantMap resultsPageValue(int items)
{
    QVariantList list;
    for (int i = 0; i < items; ++i) {
        list.append(QVariantMap{{u"title"_qs, u"IMG_%1.jpg"_qs.arg(i)},
                                {u"path"_qs, u"/home/u/Pictures/é/IMG_%1.jpg"_qs.arg(i)},
                                {u"iURL"_qs, u"di/doc"_qs},
                                {u"count"_qs, QString()},
                                {u"width"_qs, 4032.0},
                                {u"height"_qs, qint64(3024)},
                                {u"rating"_qs, i % 5 * 0.5},
                                {u"tags"_qs, QStringList{u"red"_qs, u"漢字 😀"_qs}}});
    }
    return {{u"categoriesList"_qs, QVariantList{QVariantMap{{u"ID"_qs, u"zbdoc"_qs}, {u"items"_qs, list}}}},
            {u"mainCategoryID"_qs, u"zbdoc"_qs},
            {u"firstDoc"_qs, qint64(400)},
            {u"numberOfResults"_qs, qint64(100000)},
            {u"searchdone"_qs, true},
            {u"searchURL"_qs, u"con=%2Fhome&uti=tree_public.image&"_qs}};
}

// Every kind, nested, with the awkward values of each; no date, so the view reads it from its bytes.
QVariantMap everyKindButDates()
{
    return {{u"true"_qs, true},
            {u"false"_qs, false},
            {u"byte"_qs, qint64(255)},
            {u"int64 min"_qs, std::numeric_limits<qint64>::min()},
            {u"int64 max"_qs, std::numeric_limits<qint64>::max()},
            {u"negative"_qs, qint64(-5)},
            {u"-0"_qs, -0.0},
            {u"real"_qs, 0.1},
            {u"infinity"_qs, std::numeric_limits<double>::infinity()},
            {u"text"_qs, u"a <b> & é 漢字 😀"_qs},
            {u"empty text"_qs, u""_qs},
            {u"data"_qs, QByteArray("\0\xff binary", 9)},
            {u"empty data"_qs, QByteArray("")},
            {u"empty array"_qs, QVariantList()},
            {u"empty dict"_qs, QVariantMap()},
            {u"ключ"_qs, u"unicode key"_qs},
            {u"漢字 😀"_qs, QVariantList{QVariantMap{{u"deeper"_qs, QVariantList{qint64(1), 1.0, u"1"_qs}}}}}};
}

QByteArray binaryOf(const QVariant& value)
{
    return PropertyList::encode(value, PropertyList::Format::Binary);
}

using CraftedPlists::objectBytes;
using CraftedPlists::topFirstList;

TEST(PlistView, ReadsEveryObjectAsDecodeDoes)
{
    QVariantMap withDate = everyKindButDates();
    withDate.insert(u"date"_qs, QDateTime(QDate(2026, 12, 16), QTime(7, 30, 1), Qt::UTC));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a page of 200 results", binaryOf(resultsPageValue(200))},
        {"every kind", binaryOf(everyKindButDates())},
        // Read whole when opened, and walked the same way.
        {"every kind and a date", binaryOf(withDate)},
        {"every kind as XML", PropertyList::encode(everyKindButDates(), PropertyList::Format::Xml)},
        {"a scalar alone", binaryOf(u"top"_qs)},
        {"an empty dictionary alone", binaryOf(QVariantMap())},
        {"an empty array alone", binaryOf(QVariantList())},
        {"a real of four bytes", topFirstList({objectBytes({0x22, 0x40, 0x20, 0x00, 0x00})})},
        {"keys out of order", topFirstList({objectBytes({0xD2, 1, 2, 3, 3}), QByteArray("\x51z", 2), QByteArray("\x51" "a", 2),
                                            objectBytes({0x10, 5})})},
        // "k" as ASCII and "k" as UTF-16: one key named twice, which libplist decides.
        {"a key named twice in two ways", topFirstList({objectBytes({0xD2, 1, 2, 3, 3}), QByteArray("\x51k", 2),
                                                        objectBytes({0x61, 0x00, 'k'}), objectBytes({0x09})})},
        {"a long length", topFirstList({objectBytes({0x4F, 0x10, 20}).append(20, 'x')})},
        // One array named from two places: shared, not a cycle.
        {"an object shared", topFirstList({objectBytes({0xA2, 1, 1}), objectBytes({0xA1, 2}), objectBytes({0x10, 7})})},
        {"nested as deep as readers allow", CraftedPlists::nestedArrays(512)},
    };
    for (const auto& c : cases) {
        const PropertyList::DecodeResult decoded = PropertyList::decode(c.bytes);
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error.toStdString();
        QString error;
        const PlistView view = PlistView::open(c.bytes, &error);
        ASSERT_FALSE(view.isNull()) << c.what << ": " << error.toStdString();
        const std::optional<QString> mismatch = firstViewMismatch(view, decoded.value);
        EXPECT_FALSE(mismatch) << c.what << ": " << mismatch.value_or(QString()).toStdString();
    }
}

TEST(PlistView, AsksOutsideWhatTheListHoldsFindNothing)
{
    const PlistView page = PlistView::open(binaryOf(resultsPageValue(3)));
    const PlistView items = page.value("categoriesList").at(0).value(u"items"_qs);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(2).value("title").toVariant(), QVariant(u"IMG_2.jpg"_qs));
    const struct {
        const char* what;
        PlistView view;
    } nothing[] = {
        {"a key no dictionary names", page.value("categories")},
        {"a key longer than one named", page.value("firstDocs")},
        {"a key in another case", page.value("FirstDoc")},
        {"an index past the end", items.at(3)},
        {"a negative index", items.at(-1)},
        {"an index into a dictionary", page.at(0)},
        {"a key of an array", items.value("title")},
        {"a key of a text", page.value("mainCategoryID").value("x")},
        {"inside nothing", PlistView().value("x").at(0)},
    };
    for (const auto& c : nothing) {
        EXPECT_TRUE(c.view.isNull()) << c.what;
        EXPECT_EQ(c.view.kind(), Kind::None) << c.what;
        EXPECT_EQ(c.view.size(), 0) << c.what;
        EXPECT_FALSE(c.view.toVariant().isValid()) << c.what;
    }
}

// Keys are compared as the bytes the file holds: ASCII ones and UTF-16 ones, asked for in every
// form of text a caller may hold.
TEST(PlistView, FindsKeysByTheirText)
{
    const QVariantMap keys{{u"a"_qs, qint64(1)}, {u"ab"_qs, qint64(2)}, {u"é"_qs, qint64(3)}, {u"漢字"_qs, qint64(4)},
                           {u""_qs, qint64(5)}, {u"\uFEFFa"_qs, qint64(6)}};
    const PlistView view = PlistView::open(binaryOf(keys));
    ASSERT_FALSE(view.isNull());
    const struct {
        const char* what;
        PlistView found;
        qint64 expected;
    } cases[] = {
        {"ASCII as UTF-8", view.value("ab"), 2},
        {"ASCII as Latin-1", view.value(QLatin1StringView("a")), 1},
        {"ASCII as UTF-16", view.value(u"ab"), 2},
        {"Latin-1 held as UTF-16", view.value(QLatin1StringView("\xe9")), 3},
        {"UTF-8 held as UTF-16", view.value("\xc3\xa9"), 3},
        {"UTF-16 held as UTF-16", view.value(u"漢字"), 4},
        {"the empty key", view.value(""), 5},
        {"a byte order mark that begins a key, as UTF-8", view.value("\xef\xbb\xbf" "a"), 6},
        {"a byte order mark that begins a key, as UTF-16", view.value(u"\uFEFFa"), 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found.toVariant(), QVariant(c.expected)) << c.what;
    EXPECT_TRUE(view.value(u"漢").isNull());
    EXPECT_TRUE(view.value("e").isNull());
}

// Another writer may write an ASCII key in UTF-16, or with its length after its marker, or hold
// keys that share their first bytes with the one asked for: found by their text all the same.
TEST(PlistView, FindsKeysHoweverTheirTextIsWritten)
{
    const QByteArray list = topFirstList({
        objectBytes({0xD4, 1, 2, 3, 4, 5, 6, 7, 8}),
        objectBytes({0x62, 0, 'a', 0, 'b'}),                    // "ab" in UTF-16
        objectBytes({0x5F, 0x10, 0x04, 'p', 'a', 't', 'h'}),   // "path", its length after the marker
        objectBytes({0x55, 'p', 'a', 't', 'h', 's'}),           // "paths"
        objectBytes({0x53, 'p', 'a', 't'}),                     // "pat"
        objectBytes({0x10, 1}),
        objectBytes({0x10, 2}),
        objectBytes({0x10, 3}),
        objectBytes({0x10, 4}),
    });
    const PlistView view = PlistView::open(list);
    ASSERT_EQ(view.kind(), Kind::Dictionary);
    const struct {
        const char* what;
        PlistView found;
        QVariant expected;
    } cases[] = {
        {"ASCII key held in UTF-16", view.value("ab"), qint64(1)},
        {"ASCII key held in UTF-16, asked as Latin-1", view.value(QLatin1StringView("ab")), qint64(1)},
        {"ASCII key held in UTF-16, asked in UTF-16", view.value(u"ab"), qint64(1)},
        {"length after the marker", view.value("path"), qint64(2)},
        {"length after the marker, asked in UTF-16", view.value(QStringLiteral("path")), qint64(2)},
        {"longer key", view.value("paths"), qint64(3)},
        {"shorter key", view.value("pat"), qint64(4)},
        {"shorter key, asked in UTF-16", view.value(u"pat"), qint64(4)},
        {"a prefix of none", view.value("pa"), QVariant()},
        {"one character more than any", view.value("pathss"), QVariant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found.toVariant(), c.expected) << c.what;
}

// Lists decode refuses: truncated, framed wrongly, naming missing objects, containing themselves,
// nested or shared beyond what a reader allows, keys that are no text; the same error, and every
// list decode reads is read alike, however its bytes were damaged.
TEST(PlistView, RefusesWhatDecodeRefuses)
{
    QByteArray badTrailer = binaryOf(QVariantList{qint64(1), qint64(2)});
    badTrailer[badTrailer.size() - 1] = char(0xff);
    QByteArray hugeCount = binaryOf(QVariantList{qint64(1)});
    for (int i = 8; i < 16; ++i)
        hugeCount[hugeCount.size() - 32 + i] = char(0x7f);
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"empty", QByteArray()},
        {"binary magic only", QByteArray("bplist00")},
        {"trailer pointing outside", badTrailer},
        {"object count overflowing", hugeCount},
        {"an array containing itself", topFirstList({objectBytes({0xA1, 0})})},
        {"two arrays containing each other", topFirstList({objectBytes({0xA1, 1}), objectBytes({0xA1, 0})})},
        {"a reference to a missing object", topFirstList({objectBytes({0xA1, 5})})},
        {"an offset outside the data", topFirstList({objectBytes({0xA1, 1})}).replace(10, 2, QByteArray(2, char(0xff)))},
        {"a key holding a NUL", topFirstList({objectBytes({0xD1, 1, 2}), QByteArray("\x53" "a\0b", 4), objectBytes({0x09})})},
        {"a key that is a number", topFirstList({objectBytes({0xD1, 1, 2}), objectBytes({0x10, 1}), objectBytes({0x09})})},
        {"a length running past the data", topFirstList({objectBytes({0x5F, 0x10, 90}).append("abc")})},
        {"forty doublings", CraftedPlists::arrayChain(40)},
        // A view decodes what it is asked for by recursion: nesting is refused when it is opened.
        {"nested one deeper than readers allow", CraftedPlists::nestedArrays(513)},
        {"nested 20000 deep", CraftedPlists::nestedArrays(20000)},
        {"XML cut short", PropertyList::encode(everyKindButDates(), PropertyList::Format::Xml).left(200)},
    };
    for (const auto& c : refused) {
        const PropertyList::DecodeResult decoded = PropertyList::decode(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        QString error;
        EXPECT_TRUE(PlistView::open(c.bytes, &error).isNull()) << c.what;
        EXPECT_EQ(error, decoded.error) << c.what;
    }

    const QByteArray page = binaryOf(resultsPageValue(3));
    for (qsizetype length = 0; length < page.size(); ++length)
        EXPECT_TRUE(PlistView::open(page.left(length)).isNull()) << "prefix of " << length << " bytes";
    int readAlike = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        for (const int mask : {0xff, 0x01, 0x10, 0x80}) {
            QByteArray damaged = page;
            damaged[i] = char(damaged[i] ^ mask);
            const PropertyList::DecodeResult decoded = PropertyList::decode(damaged);
            const PlistView view = PlistView::open(damaged);
            ASSERT_EQ(view.isNull(), !decoded.ok()) << "byte " << i << " mask " << mask;
            if (view.isNull())
                continue;
            ++readAlike;
            const std::optional<QString> mismatch = firstViewMismatch(view, decoded.value);
            EXPECT_FALSE(mismatch) << "byte " << i << " mask " << mask << ": " << mismatch.value_or(QString()).toStdString();
        }
    }
    EXPECT_GT(readAlike, 0);
}

} // namespace
