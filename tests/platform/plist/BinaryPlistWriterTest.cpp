#include "platform/plist/BinaryPlistObjects.h"
#include "platform/plist/BinaryPlistWriter.h"
#include "platform/plist/PlistNodes.h"
#include "platform/plist/PropertyList.h"

#include <QDateTime>
#include <QtEndian>
#include <QPoint>
#include <QVariantHash>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

// Our writer against libplist's own: both files must read back as the same value, across every
// width the format switches at (lengths at 15, integers at 1, 2, 4 and 8 bytes, object references
// and offsets of one, two and four bytes).

namespace {

using namespace PropertyList::detail;

QByteArray libplistFile(const QVariant& value)
{
    QString error;
    const NodePtr tree = nodeFromVariant(value, DatePrecision::Microseconds, &error);
    EXPECT_TRUE(tree) << error.toStdString();
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.get(), &out, &length);
    QByteArray bytes(out, qsizetype(length));
    std::free(out);
    return bytes;
}

QVariantList manyObjects(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(QVariantMap{{QStringLiteral("n"), qint64(i)}, {QStringLiteral("name %1").arg(i % 500), i % 3 == 0}});
    return list;
}

TEST(BinaryPlistWriter, ReadsBackAsLibplistsOwnFileDoes)
{
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(-86400000LL * 3650 + 123, Qt::UTC);
    const struct {
        const char* what;
        QVariant value;
    } cases[] = {
        {"integers at each width",
         QVariantList{qint64(0), qint64(255), qint64(256), qint64(65535), qint64(65536), qint64(4294967295LL),
                      qint64(4294967296LL), qint64(-1), std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::max(), 7u, short(-3)}},
        {"reals and dates", QVariantList{0.1, -0.0, 1e300, float(2.5), early,
                                         QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9, 987), Qt::UTC)}},
        {"texts and data",
         QVariantList{QString(""), QString(14, 'a'), QString(15, 'b'), QString(300, 'c'), QStringLiteral("é 漢字 😀"),
                      QString(40, QChar(0x4E2D)), QByteArray(14, 'x'), QByteArray(15, '\0'), QByteArray(70000, 'z')}},
        {"lists and dicts at fifteen",
         QVariantMap{{QStringLiteral("list"), QVariantList(15, true)},
                     {QStringLiteral("strings"), QStringList(20, QStringLiteral("same"))},
                     {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), false}}},
                     {QStringLiteral("empty"), QVariantMap()}}},
        {"references of two bytes", manyObjects(200)},
        {"references wider than two bytes", manyObjects(14000)},
        {"a scalar alone", QStringLiteral("top")},
    };
    for (const auto& c : cases) {
        QString error;
        const QByteArray ours = writeBinaryPlist(c.value, &error);
        ASSERT_FALSE(ours.isEmpty()) << c.what << ": " << error.toStdString();
        const auto fromOurs = PropertyList::decode(ours);
        const auto fromTheirs = PropertyList::decode(libplistFile(c.value));
        ASSERT_TRUE(fromOurs.ok()) << c.what << ": " << fromOurs.error.toStdString();
        ASSERT_TRUE(fromTheirs.ok()) << c.what;
        EXPECT_EQ(fromOurs.value, fromTheirs.value) << c.what;
    }
}

// The number of objects a file says it holds.
quint64 objectsInFile(const QByteArray& file)
{
    return qFromBigEndian<quint64>(file.constData() + file.size() - 24);
}

// Texts are copied as ASCII until a character shows otherwise (eight at a time, then the rest of
// a longer text as its last eight, a shorter one by one),
// and a text is written once, found again by its bytes or by where its characters lie.
TEST(BinaryPlistWriter, EachTextIsWrittenOnceInTheKindItsCharactersNeed)
{
    const auto with = [](qsizetype length, qsizetype at, QChar odd) {
        QString text(length, 'a');
        text[at] = odd;
        return text;
    };
    static const char16_t shared[] = u"prefix and more";
    const QString whole = QString::fromRawData(reinterpret_cast<const QChar*>(shared), 15);
    const QString prefix = QString::fromRawData(reinterpret_cast<const QChar*>(shared), 6);
    const struct {
        const char* what;
        QStringList texts;
        quint64 distinct;
    } cases[] = {
        {"the last ASCII character and the first beyond, among eight and in the rest",
         {with(8, 3, QChar(0x7F)), with(8, 3, QChar(0x80)), with(9, 8, QChar(0x7F)), with(9, 8, QChar(0x80)),
          with(17, 16, QChar(0xFF)), with(16, 7, QChar(0x100)), with(23, 20, QChar(0x7FF)),
          with(15, 14, QChar(0x7F)), with(15, 14, QChar(0x80)), with(5, 4, QChar(0x80))},
         10},
        {"texts beyond ASCII whose UTF-16 bytes are an ASCII text's", {"ab", QString(QChar(0x6162)), "ab"}, 2},
        {"a text and its own beginning at the same place", {whole, prefix, prefix, whole}, 2},
        {"equal texts each of their own", {QString(300, 'x'), QString(300, 'x'), QString(20, 'y'), QString(20, 'y')}, 2},
        {"empty and null", {QString(), QString(""), QString()}, 1},
    };
    for (const auto& c : cases) {
        const QVariant value = c.texts;
        const QByteArray ours = writeBinaryPlist(value, nullptr);
        ASSERT_FALSE(ours.isEmpty()) << c.what;
        EXPECT_EQ(PropertyList::decode(ours).value, PropertyList::decode(libplistFile(value)).value) << c.what;
        EXPECT_EQ(objectsInFile(ours), 1 + c.distinct) << c.what;
        for (const QString& text : c.texts) {
            const bool ascii = std::all_of(text.begin(), text.end(), [](QChar one) { return one.unicode() - 1u < 0x7Fu; });
            QByteArray bytes;
            for (const QChar one : text) {
                if (!ascii)
                    bytes.append(char(one.unicode() >> 8));
                bytes.append(char(one.unicode() & 0xFF));
            }
            EXPECT_TRUE(ours.contains(bytes)) << c.what << ": " << text.toStdString() << " as " << (ascii ? "ASCII" : "UTF-16");
        }
    }
    QString error;
    EXPECT_TRUE(writeBinaryPlist(QStringList{with(12, 4, QChar(0))}, &error).isEmpty()) << "a NUL among eight";
    EXPECT_TRUE(writeBinaryPlist(QStringList{with(10, 9, QChar(0))}, &error).isEmpty()) << "a NUL in the rest";
    EXPECT_TRUE(writeBinaryPlist(QStringList{with(15, 14, QChar(0))}, &error).isEmpty()) << "a NUL last of fifteen";
    EXPECT_TRUE(writeBinaryPlist(QStringList{with(5, 4, QChar(0))}, &error).isEmpty()) << "a NUL in a short text";
}

// A thread keeps its tables from one writing to the next: what an earlier writing left there, a
// refused one included, must not show in the next file.
TEST(BinaryPlistWriter, AWritingOwesNothingToTheThreadsEarlierOnes)
{
    const QVariant small = QVariantMap{{QStringLiteral("name 7"), true}, {QStringLiteral("n"), QStringLiteral("name 1")}};
    QByteArray fresh;
    std::thread([&] { fresh = writeBinaryPlist(small, nullptr); }).join();
    ASSERT_FALSE(fresh.isEmpty());

    QString error;
    EXPECT_FALSE(writeBinaryPlist(manyObjects(14000), &error).isEmpty()) << error.toStdString();
    EXPECT_EQ(writeBinaryPlist(small, nullptr), fresh);
    EXPECT_TRUE(writeBinaryPlist(QVariantList{QStringLiteral("name 7"), QString(QChar(0))}, &error).isEmpty());
    EXPECT_EQ(writeBinaryPlist(small, nullptr), fresh);

    // Other characters where an earlier writing met a text more than once.
    char16_t place[] = u"name 1";
    const auto atPlace = [&] { return QString::fromRawData(reinterpret_cast<const QChar*>(place), 6); };
    EXPECT_FALSE(writeBinaryPlist(QStringList{atPlace(), atPlace(), atPlace()}, nullptr).isEmpty());
    place[5] = u'2';
    const QVariant changed = QStringList{atPlace(), atPlace()};
    EXPECT_EQ(PropertyList::decode(writeBinaryPlist(changed, nullptr)).value.toStringList(),
              (QStringList{"name 2", "name 2"}));
}

TEST(BinaryPlistWriter, RefusesWhatTheNodeTreeRefusesWithItsMessage)
{
    const QVariant deep = [] {
        QVariant value = QVariantList();
        for (int i = 0; i < 600; ++i)
            value = QVariantList{value};
        return value;
    }();
    const QVariant cases[] = {
        QVariantMap{{QStringLiteral("nul"), QString(QChar(0))}},
        QVariantMap{{QString(QChar(0xD800)), true}},
        QVariantList{QStringList{QString(QChar(0xDC00))}},
        QVariantList{std::numeric_limits<quint64>::max()},
        QVariantList{QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)},
        QVariantList{QDateTime()},
        QVariantList{QVariant::fromValue(QPoint(1, 2))},
        deep,
    };
    for (const QVariant& value : cases) {
        QString ours;
        QString theirs;
        EXPECT_TRUE(writeBinaryPlist(value, &ours).isEmpty());
        EXPECT_FALSE(nodeFromVariant(value, DatePrecision::Microseconds, &theirs));
        EXPECT_FALSE(ours.isEmpty());
        EXPECT_EQ(ours, theirs);
    }
}

// How a source hands its texts to the writer: to be shared with equal ones, or as unique.
enum class TextsAre { Shared, Unique };

// A list of texts written by a source of its own, in place of the QStringList it stands for; it
// may guess its count (0: no guess of its own).
class TextsSource : public PropertyList::ObjectSource {
public:
    TextsSource(QStringList texts, qsizetype guess, TextsAre are) : _texts(std::move(texts)), _guess(guess), _are(are) {}
    qsizetype objectCount() const override { return 1 + _texts.size(); }
    qsizetype likelyObjectCount() const override { return _guess > 0 ? _guess : objectCount(); }
    qint64 writeObjects(PropertyList::BinaryObjects& objects) const override
    {
        std::vector<qint64> numbers;
        for (const QString& text : _texts)
            numbers.push_back(_are == TextsAre::Unique ? objects.uniqueText(text) : objects.text(text));
        return objects.array(numbers);
    }

private:
    QStringList _texts;
    qsizetype _guess;
    TextsAre _are;
};

QVariant textsSource(const QStringList& texts, qsizetype guess = 0, TextsAre are = TextsAre::Shared)
{
    return QVariant::fromValue<PropertyList::ObjectSourceRef>(std::make_shared<TextsSource>(texts, guess, are));
}

TEST(BinaryPlistWriter, AnObjectSourceWritesTheFileOfTheValueItStandsFor)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("text %1").arg(i % 40));
    const struct {
        const char* what;
        QStringList texts;
        qsizetype guess;
    } cases[] = {
        {"texts shared with the rest of the value", {QStringLiteral("key"), QStringLiteral("é 漢字 😀"), QString()}, 0},
        {"references of two bytes", many, 0},
        {"nothing", {}, 0},
        // The width of the references follows the objects written, whatever the guess said.
        {"a guess of one-byte references for two-byte ones", many, 10},
        {"a guess of two-byte references for one-byte ones", many.mid(0, 5), 1000},
        {"a guess of four-byte references for two-byte ones", many, 100000},
        {"a guess wide of the mark of the same width", many, 60000},
    };
    for (const auto& c : cases) {
        const QVariantMap expected{{QStringLiteral("key"), QStringLiteral("key")}, {QStringLiteral("list"), c.texts}};
        const QVariantMap sourced{{QStringLiteral("key"), QStringLiteral("key")},
                                  {QStringLiteral("list"), textsSource(c.texts, c.guess)}};
        EXPECT_EQ(PropertyList::countedObjects(sourced), PropertyList::countedObjects(expected)) << c.what;
        QString error;
        const QByteArray bytes = writeBinaryPlist(sourced, &error);
        EXPECT_FALSE(bytes.isEmpty()) << c.what << ": " << error.toStdString();
        EXPECT_EQ(bytes, writeBinaryPlist(expected, nullptr)) << c.what;
    }

    // A source's text is refused as any other, and the XML writer knows no sources.
    const QStringList unwritable{QStringLiteral("fine"), QString(QChar(0))};
    QString sourceError;
    QString listError;
    EXPECT_TRUE(writeBinaryPlist(QVariantList{textsSource(unwritable)}, &sourceError).isEmpty());
    EXPECT_TRUE(writeBinaryPlist(QVariantList{unwritable}, &listError).isEmpty());
    EXPECT_EQ(sourceError, listError);
    EXPECT_TRUE(PropertyList::encode(textsSource(many), PropertyList::Format::Xml).isEmpty());
}

// A source's texts that it calls unique are written as they come, not looked for: the file then
// holds a copy of each, and reads as the value it stands for however the texts meet the others.
TEST(BinaryPlistWriter, UniqueTextsReadAsTheTextsTheyStandFor)
{
    const QString shared = QStringLiteral("/home/me/a.jpg");
    const struct {
        const char* what;
        QStringList texts;
    } cases[] = {
        {"texts of their own", {QStringLiteral("/one"), QStringLiteral("/two")}},
        {"a text the rest of the value holds too", {shared, QStringLiteral("key")}},
        {"the same text twice", {shared, shared}},
        {"texts of every kind of character", {QStringLiteral("é 漢字 😀"), QString(), QStringLiteral("")}},
    };
    for (const auto& c : cases) {
        // The shared text before the list and after it, so the list's copies meet it both ways.
        QVariantList texts;
        for (const QString& text : c.texts)
            texts.append(text);
        const QVariantMap expected{{QStringLiteral("a"), shared}, {QStringLiteral("key"), texts}, {QStringLiteral("z"), shared}};
        const QVariantMap sourced{{QStringLiteral("a"), shared},
                                  {QStringLiteral("key"), textsSource(c.texts, 0, TextsAre::Unique)},
                                  {QStringLiteral("z"), shared}};
        QString error;
        const QByteArray bytes = writeBinaryPlist(sourced, &error);
        ASSERT_FALSE(bytes.isEmpty()) << c.what << ": " << error.toStdString();
        const PropertyList::DecodeResult read = PropertyList::decode(bytes);
        EXPECT_TRUE(read.ok()) << c.what << ": " << read.error.toStdString();
        EXPECT_EQ(read.value, QVariant(expected)) << c.what;
    }
    QString error;
    EXPECT_TRUE(writeBinaryPlist(QVariantList{textsSource({QString(QChar(0))}, 0, TextsAre::Unique)}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// The file is handed back as written, with no more room than it needs kept beside it, whether the
// writings before it were larger or smaller.
TEST(BinaryPlistWriter, EachFileKeepsLittleRoomBesideItWhateverCameBefore)
{
    const auto listOf = [](int texts) {
        QStringList list;
        for (int i = 0; i < texts; ++i)
            list.append(QStringLiteral("/a path of some length, number %1").arg(i));
        return QVariant(list);
    };
    for (const int texts : {2000, 10, 2000, 2000, 30000, 5, 0}) {
        const QVariant value = listOf(texts);
        const QByteArray bytes = writeBinaryPlist(value, nullptr);
        ASSERT_FALSE(bytes.isEmpty()) << texts;
        EXPECT_EQ(PropertyList::decode(bytes).value.toStringList(), value.toStringList()) << texts;
        EXPECT_LE(bytes.capacity() - bytes.size(), bytes.size() / 4 + 1) << texts;
    }
}

} // namespace
