#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/BinaryPlistReader.h"
#include "platform/plist/BinaryPlistWriter.h"
#include "platform/plist/PlistKeptTexts.h"
#include "platform/plist/PlistNodes.h"
#include "support/CraftedPlists.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

// Our reader against libplist's: every list ours reads must come back as libplist reads it, kinds
// included, and the lists it leaves to libplist must be only those it says it leaves.

namespace {

using namespace PropertyList::detail;
using CraftedPlists::objectBytes;
using CraftedPlists::topFirstList;

// libplist's reading of a list the frame check passed; nothing when it refuses it.
std::optional<QVariant> libplistValue(const QByteArray& bytes)
{
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    const NodePtr tree(root);
    if (!tree)
        return std::nullopt;
    QString error;
    QVariant value = variantFromNode(tree.get(), &error);
    return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
}

// Kinds as well as values: QVariant's own == calls 3 and 3.0 equal.
bool sameKinds(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameKinds(x[i], y[i]))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameKinds(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    // Reals compared by their bits, so -0.0 and NaN count too.
    if (a.typeId() == QMetaType::Double)
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    return a == b;
}

QByteArray written(const QVariant& value)
{
    QString error;
    const QByteArray bytes = writeBinaryPlist(value, &error);
    EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
    return bytes;
}

// A reply page as the server writes them: the texts of the keys shared by every item.
QVariantMap replyPage()
{
    QVariantList items;
    for (int i = 0; i < 200; ++i) {
        items.append(QVariantMap{{QStringLiteral("title"), QStringLiteral("IMG_%1.jpg").arg(i)},
                                 {QStringLiteral("path"), QStringLiteral("/home/u/Pictures/é/IMG_%1.jpg").arg(i)},
                                 {QStringLiteral("fileSize"), qint64(1) << (i % 40)},
                                 {QStringLiteral("width"), 4032.0},
                                 {QStringLiteral("rating"), i % 5 * 0.5},
                                 {QStringLiteral("tags"), QStringList{QStringLiteral("red"), QStringLiteral("漢字 😀")}}});
    }
    return {{QStringLiteral("categoriesList"), QVariantList{QVariantMap{{QStringLiteral("items"), items}}}},
            {QStringLiteral("searchdone"), true},
            {QStringLiteral("hidden"), false},
            {QStringLiteral("numberOfResults"), qint64(100000)},
            {QStringLiteral("data"), QByteArray("\0\xff", 2)},
            {QStringLiteral("empty"), QVariantList()},
            {QStringLiteral("int64 min"), std::numeric_limits<qint64>::min()},
            {QStringLiteral("-0"), -0.0}};
}

TEST(BinaryPlistReader, ReadsWhatLibplistReadsAndLeavesOnlyTheRareKindsToIt)
{
    const struct {
        const char* what;
        QByteArray bytes;
        bool ours;   // read by our reader rather than left to libplist
    } cases[] = {
        {"a reply page", written(replyPage()), true},
        {"a scalar alone", written(QStringLiteral("top")), true},
        {"a float of four bytes", topFirstList({objectBytes({0x22, 0x40, 0x20, 0x00, 0x00})}), true},
        {"an integer of 16 bytes", topFirstList({objectBytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})}), false},
        {"a real of two bytes", topFirstList({objectBytes({0x21, 0x40, 0x20})}), false},
        {"a date", written(QVariantList{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}), false},
        {"a set", topFirstList({objectBytes({0xC1, 1}), objectBytes({0x09})}), false},
        {"a null", topFirstList({objectBytes({0xA1, 1}), objectBytes({0x00})}), false},
        {"a UID", topFirstList({objectBytes({0x80, 1})}), false},
        {"ASCII that is not", topFirstList({QByteArray("\x52\xc3\xa9", 3)}), false},
        {"ASCII holding a NUL", topFirstList({QByteArray("\x52" "a\0", 3)}), false},
        {"UTF-16 text", topFirstList({objectBytes({0x63, 0x6F, 0x22, 0xD8, 0x3D, 0xDE, 0x00})}), true},
        {"an unpaired surrogate", topFirstList({objectBytes({0x61, 0xD8, 0x3D})}), false},
        {"a key named twice", topFirstList({objectBytes({0xD2, 1, 1, 2, 3}), QByteArray("\x51k", 2), objectBytes({0x08}), objectBytes({0x09})}),
         false},
        {"keys out of order", topFirstList({objectBytes({0xD2, 1, 2, 3, 3}), QByteArray("\x51z", 2), QByteArray("\x51" "a", 2),
                                      objectBytes({0x10, 5})}),
         true},
        {"a long length", topFirstList({objectBytes({0x4F, 0x10, 20}).append(20, 'x')}), true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(checkBinaryFrame(c.bytes), QString()) << c.what;
        const std::optional<QVariant> ours = readBinaryPlist(c.bytes);
        EXPECT_EQ(ours.has_value(), c.ours) << c.what;
        const std::optional<QVariant> theirs = libplistValue(c.bytes);
        if (ours) {
            ASSERT_TRUE(theirs) << c.what;
            EXPECT_TRUE(sameKinds(*ours, *theirs)) << c.what;
        }
    }
}

// A list of one array of dictionaries, each naming the key objects given (1 to 5 are the texts "a"
// to "e", 6 to 10 the same texts again as objects of their own) with a value of its own for each.
QByteArray dictionaries(const std::vector<std::vector<int>>& keysOfEach)
{
    QList<QByteArray> objects{QByteArray()};
    for (int copy = 0; copy < 2; ++copy) {
        for (char key = 'a'; key <= 'e'; ++key)
            objects.append(QByteArray("\x51").append(key));
    }
    QByteArray array = objectBytes({0xA0 | int(keysOfEach.size())});
    for (const std::vector<int>& keys : keysOfEach) {
        const qsizetype dict = objects.size();
        array.append(char(dict));
        QByteArray refs = objectBytes({0xD0 | int(keys.size())});
        for (const int key : keys)
            refs.append(char(key));
        for (size_t i = 0; i < keys.size(); ++i)
            refs.append(char(dict + 1 + qsizetype(i)));
        objects.append(refs);
        for (size_t i = 0; i < keys.size(); ++i)
            objects.append(objectBytes({0x10, int(dict + 1 + qsizetype(i))}));
    }
    objects[0] = array;
    return topFirstList(objects);
}

// Dictionaries that name the keys of the ones before them are made from those; any other stays a
// dictionary of its own, and every one reads as libplist reads it.
TEST(BinaryPlistReader, DictionariesNamingTheSameKeysReadAsLibplistReadsThem)
{
    const std::vector<int> abcd{1, 2, 3, 4};
    // Items of four keys, each holding two dictionaries of four other keys: a shape is taken up
    // while dictionaries of another are read.
    QVariantList items;
    for (int i = 0; i < 4; ++i) {
        const auto inner = [&](int n) {
            return QVariantMap{{"w", 4 * n}, {"x", 4 * n + 1}, {"y", 4 * n + 2}, {"z", 4 * n + 3}};
        };
        items.append(QVariantMap{{"a", inner(2 * i)}, {"b", inner(2 * i + 1)}, {"c", i}, {"d", -i}});
    }
    const struct {
        const char* what;
        QByteArray bytes;
        bool ours;
    } cases[] = {
        {"the same keys", dictionaries({abcd, abcd, abcd, abcd}), true},
        {"the same keys, out of order", dictionaries({{3, 1, 4, 2}, {3, 1, 4, 2}, {3, 1, 4, 2}}), true},
        {"the same keys in another order", dictionaries({abcd, abcd, {4, 3, 2, 1}, abcd}), true},
        {"a key fewer, a key more", dictionaries({abcd, abcd, {1, 2, 3}, {1, 2, 3, 4, 5}, abcd}), true},
        {"the same texts as other objects", dictionaries({abcd, abcd, {6, 7, 8, 9}, {1, 7, 3, 9}}), true},
        {"too few keys to share", dictionaries({{1, 2}, {1, 2}, {1, 2}}), true},
        {"a key named twice", dictionaries({abcd, abcd, {1, 1, 3, 4}}), false},
        {"the same text twice", dictionaries({abcd, abcd, {1, 6, 3, 4}}), false},
        {"dictionaries of two shapes, one inside the other", written(items), true},
    };
    for (const auto& c : cases) {
        const QByteArray& bytes = c.bytes;
        ASSERT_EQ(checkBinaryFrame(bytes), QString()) << c.what;
        const std::optional<QVariant> ours = readBinaryPlist(bytes);
        EXPECT_EQ(ours.has_value(), c.ours) << c.what;
        if (!ours)
            continue;
        const std::optional<QVariant> theirs = libplistValue(bytes);
        ASSERT_TRUE(theirs) << c.what;
        EXPECT_TRUE(sameKinds(*ours, *theirs)) << c.what;
    }
    // Written out: each value is its object's number, so a value put under another key shows.
    const std::vector<int> cadb{3, 1, 4, 2};
    const QVariantList read = readBinaryPlist(dictionaries({cadb, cadb, cadb})).value_or(QVariant()).toList();
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[2].toMap(), (QVariantMap{{"a", qint64(23)}, {"b", qint64(25)}, {"c", qint64(22)}, {"d", qint64(24)}}));
}

// Every byte of a page flipped in turn: ours reads only what the check lets through, and reads it as
// libplist does, or leaves it to libplist.
TEST(BinaryPlistReader, CorruptedListsReadAsLibplistReadsThem)
{
    QVariantMap page = replyPage();
    page.insert(QStringLiteral("categoriesList"), QVariantList{QVariantMap{{QStringLiteral("items"),
        page.value(QStringLiteral("categoriesList")).toList().first().toMap().value(QStringLiteral("items")).toList().mid(0, 3)}}});
    const QByteArray bytes = written(page);
    int readByUs = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        for (const int mask : {0xff, 0x01, 0x10}) {
            QByteArray corrupt = bytes;
            corrupt[i] = char(corrupt[i] ^ mask);
            const std::optional<QVariant> ours = readBinaryPlist(corrupt);
            if (!ours)
                continue;
            ++readByUs;
            ASSERT_EQ(checkBinaryFrame(corrupt), QString()) << "byte " << i << " mask " << mask;
            const std::optional<QVariant> theirs = libplistValue(corrupt);
            ASSERT_TRUE(theirs) << "byte " << i << " mask " << mask;
            EXPECT_TRUE(sameKinds(*ours, *theirs)) << "byte " << i << " mask " << mask;
        }
    }
    EXPECT_GT(readByUs, 0);
}

// Keys, and values a list shares, are kept for the whole process and found again by their bytes:
// each list must still read as exactly the texts it holds, whichever lists came before it, read
// for the first time or again.
TEST(BinaryPlistReader, KeptTextsReadAsTheTextsEachListHolds)
{
    const QString cjk(QChar(0x4142));
    const QString longKey(100, QLatin1Char('k'));
    const struct {
        const char* what;
        QByteArray bytes;
        QVariant expected;
    } cases[] = {
        {"an ASCII key", topFirstList({objectBytes({0xD1, 1, 2}), QByteArray("\x53key", 4), QByteArray("\x51x", 2)}),
         QVariantMap{{QStringLiteral("key"), QStringLiteral("x")}}},
        {"the same key as UTF-16", topFirstList({objectBytes({0xD1, 1, 2}), objectBytes({0x63, 0, 'k', 0, 'e', 0, 'y'}),
                                           QByteArray("\x51y", 2)}),
         QVariantMap{{QStringLiteral("key"), QStringLiteral("y")}}},
        {"keys of equal bytes, one ASCII and one UTF-16",
         topFirstList({objectBytes({0xD2, 1, 2, 3, 4}), QByteArray("\x52" "AB", 3), objectBytes({0x61, 0x41, 0x42}), objectBytes({0x10, 1}),
                 objectBytes({0x10, 2})}),
         QVariantMap{{QStringLiteral("AB"), qint64(1)}, {cjk, qint64(2)}}},
        {"keys that begin alike", topFirstList({objectBytes({0xD3, 1, 2, 3, 4, 4, 4}), QByteArray("\x51k", 2), QByteArray("\x52ke", 3),
                                          QByteArray("\x53kez", 4), objectBytes({0x09})}),
         QVariantMap{{QStringLiteral("k"), true}, {QStringLiteral("ke"), true}, {QStringLiteral("kez"), true}}},
        {"a key longer than any kept",
         written(QVariantMap{{longKey, QStringLiteral("v")}, {QStringLiteral("k"), QStringLiteral("w")}}),
         QVariantMap{{longKey, QStringLiteral("v")}, {QStringLiteral("k"), QStringLiteral("w")}}},
        {"values shared by items and a value met once",
         written(QVariantList{QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/doc")}},
                              QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/doc")}},
                              QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/do")}}, QStringLiteral("di/doc"),
                              QStringLiteral("\u00e9t\u00e9"), QStringLiteral("\u00e9t\u00e9")}),
         QVariantList{QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/doc")}},
                      QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/doc")}},
                      QVariantMap{{QStringLiteral("iURL"), QStringLiteral("di/do")}}, QStringLiteral("di/doc"),
                      QStringLiteral("\u00e9t\u00e9"), QStringLiteral("\u00e9t\u00e9")}},
        {"a value too long to keep, shared", written(QVariantList{longKey, QVariantMap{{QStringLiteral("k"), longKey}}, longKey}),
         QVariantList{longKey, QVariantMap{{QStringLiteral("k"), longKey}}, longKey}},
        {"a value that is also a key",
         written(QVariantMap{{QStringLiteral("iURL"), QStringLiteral("key")}, {QStringLiteral("key"), QStringLiteral("iURL")}}),
         QVariantMap{{QStringLiteral("iURL"), QStringLiteral("key")}, {QStringLiteral("key"), QStringLiteral("iURL")}}},
    };
    for (const char* reading : {"first", "again"}) {
        for (const auto& c : cases) {
            const std::optional<QVariant> ours = readBinaryPlist(c.bytes);
            ASSERT_TRUE(ours) << c.what << ", read " << reading;
            EXPECT_TRUE(sameKinds(*ours, c.expected)) << c.what << ", read " << reading;
        }
    }
}

// A kept text outlives the thread that read it, is shared by threads reading at once, and a copy
// changed by its holder changes nothing another reading gets.
TEST(BinaryPlistReader, KeptTextsOutliveTheirThreadAndStayUnchanged)
{
    // Texts of their own for each thread, and ones every thread reads.
    const auto listFor = [](int thread, int list) {
        const QString own = QStringLiteral("t%1 k%2").arg(thread).arg(list % 50);
        return written(QVariantList{QVariantMap{{own, QStringLiteral("shared by all")}, {QStringLiteral("path"), own}},
                                    QVariantMap{{own, QStringLiteral("shared by all")}, {QStringLiteral("path"), own}}});
    };
    const auto expectedFor = [](int thread, int list) {
        const QString own = QStringLiteral("t%1 k%2").arg(thread).arg(list % 50);
        const QVariantMap item{{own, QStringLiteral("shared by all")}, {QStringLiteral("path"), own}};
        return QVariant(QVariantList{item, item});
    };
    constexpr int kThreads = 4;
    std::vector<std::vector<QVariant>> read(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int list = 0; list < 200; ++list)
                read[size_t(thread)].push_back(readBinaryPlist(listFor(thread, list)).value_or(QVariant()));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        for (int list = 0; list < 200; ++list)
            ASSERT_TRUE(sameKinds(read[size_t(thread)][size_t(list)], expectedFor(thread, list))) << thread << " " << list;
    }

    QVariantList items = read[0][0].toList();
    QVariantMap item = items[0].toMap();
    QString key = item.firstKey();
    QString value = item.value(key).toString();
    key[0] = QLatin1Char('X');
    value.append(QStringLiteral(" changed"));
    EXPECT_TRUE(sameKinds(readBinaryPlist(listFor(0, 0)).value_or(QVariant()), expectedFor(0, 0)));
    EXPECT_TRUE(sameKinds(read[1][0], expectedFor(1, 0)));
}

// Only a key a reading meets again is kept (a reply names its keys in every item): a file keyed
// by thousands of paths, each named once, must leave the room to the keys of the replies after it.
TEST(BinaryPlistReader, OnlyKeysMetAgainAreKept)
{
    const auto isKept = [](const QString& key) {
        const QByteArray latin1 = key.toLatin1();
        return !PropertyList::detail::keptText(reinterpret_cast<const uchar*>(latin1.constData()), latin1.size(), true).isNull();
    };
    const auto readTwoItemsNaming = [](const QString& key) {
        const QVariantMap item{{key, QStringLiteral("x")}};
        ASSERT_TRUE(readBinaryPlist(written(QVariantList{item, item})));
    };
    readTwoItemsNaming(QStringLiteral("a probe key"));
    if (!isKept(QStringLiteral("a probe key")))
        GTEST_SKIP() << "the process kept all it may before this test";

    QVariantMap byPath;
    for (int i = 0; i < 5000; ++i)
        byPath.insert(QStringLiteral("/home/u/Pictures/IMG_%1.jpg").arg(i), qint64(i));
    ASSERT_TRUE(readBinaryPlist(written(byPath)));
    EXPECT_FALSE(isKept(QStringLiteral("/home/u/Pictures/IMG_7.jpg")));

    readTwoItemsNaming(QStringLiteral("a key every item names"));
    EXPECT_TRUE(isKept(QStringLiteral("a key every item names")));
}

// Past what the process keeps, texts are read as any other: a list of many more keys and shared
// values than are kept, each met again, read twice, then a new key.
TEST(BinaryPlistReader, TextsPastWhatIsKeptReadAlike)
{
    QVariantMap many;
    for (int i = 0; i < 5000; ++i)
        many.insert(QStringLiteral("key %1").arg(i), QVariantList{QStringLiteral("value %1").arg(i), QStringLiteral("value %1").arg(i)});
    // Twice over, so that each key is met again, as a reply's are.
    const QVariantList twice{many, many};
    const QByteArray bytes = written(twice);
    for (int reading = 0; reading < 2; ++reading) {
        const std::optional<QVariant> ours = readBinaryPlist(bytes);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(sameKinds(*ours, twice));
    }
    const QVariantMap fresh{{QStringLiteral("a key read last"), QStringLiteral("x")}};
    EXPECT_TRUE(sameKinds(readBinaryPlist(written(fresh)).value_or(QVariant()), fresh));
}

} // namespace
