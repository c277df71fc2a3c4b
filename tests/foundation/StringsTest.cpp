/*
 * Checks text helpers: URL escaping and its reverse, size and number texts, literal and
 * placeholder replacement, path conversion and measured text height. QString's == treats null and
 * empty as equal, so where the difference matters the tests ask isNull. Results that depend on the
 * machine, such as the volume name or the system font, are checked only by their fixed parts or
 * against one another.
 */
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QStorageInfo>

TEST(URLArgument, EscapesSeparatorsAndBytesOutsideTheUnreservedSet)
{
    // Characters outside ASCII are escaped byte by byte in UTF-8, so "é" becomes %C3%A9. "+/?:@$"
    // pass through, although "&=,#" do not.
    EXPECT_EQ(stringByAddingPercentEscapesURLArgument(QStringLiteral(" &=,é+/?:@$#%")),
              QStringLiteral("%20%26%3D%2C%C3%A9+/?:@$%23%25"));
    EXPECT_EQ(stringByAddingPercentEscapesURLArgument(QStringLiteral("aZ09-_.!~*'();")), QStringLiteral("aZ09-_.!~*'();"));
    EXPECT_EQ(stringByAddingPercentEscapesURLArgument(QStringLiteral("\"<>[]\\^`{|}\n")),
              QStringLiteral("%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%0A"));
    EXPECT_EQ(stringByAddingPercentEscapesURLArgument(QStringLiteral("\U0001F600")), QStringLiteral("%F0%9F%98%80"));
    // Half of a surrogate pair has no UTF-8 form, so the whole text is refused.
    EXPECT_TRUE(stringByAddingPercentEscapesURLArgument(QString(QChar(0xD800))).isNull());
}

TEST(URLArgument, UnescapingUndoesTheEscapesOrRefusesTheWholeText)
{
    // U+FEFF is included because a decoder may take it for a byte order mark and drop it.
    for (const QString& text : {QStringLiteral(" &=,\u00e9+/?:@$#%"), QStringLiteral("\U0001F600"), QString(),
                                QString(QChar(0xFEFF)), QStringLiteral("\uFEFFRed"), QStringLiteral("Re\uFEFFd")})
        EXPECT_EQ(stringByReplacingPercentEscapesURLArgument(stringByAddingPercentEscapesURLArgument(text)), text);
    // A plus sign stays a plus sign and is not read as a space.
    EXPECT_EQ(stringByReplacingPercentEscapesURLArgument(u"a+b%2b"), QStringLiteral("a+b+"));
    // Covers cut-off escapes, digits that are not hexadecimal, incomplete UTF-8 sequences, an
    // encoded surrogate and a byte that UTF-8 never uses.
    for (const char16_t* broken : {u"%", u"%2", u"%g0", u"a%2Gb", u"%C3", u"%C3%28", u"%ED%A0%80", u"%FF"})
        EXPECT_EQ(stringByReplacingPercentEscapesURLArgument(broken), std::nullopt) << QString::fromUtf16(broken).toStdString();
}

TEST(SizeText, RoundsToTheNearestUnitAndCutsBelowOneKilobyte)
{
    // Below 500 bytes the decimal is cut, so 499 gives 0.4; 500 is already rounded to a whole
    // kilobyte. Units are powers of 1000, and even 5e15 stays in megabytes.
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0"}, {-5, "0"}, {50, "0.0 KB"}, {499, "0.4 KB"}, {500, "1 KB"}, {1000000, "1000 KB"},
        {1500000, "1.5 MB"}, {10000000, "10.0 MB"}, {12600000, "13 MB"}, {5e15, "5000000000 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringFromByteCount(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(ReplaceAllOccurrences, ReplacesLiterallyAndToleratesNil)
{
    // The replacement is inserted as it stands: "%1" is not a placeholder here.
    EXPECT_EQ(ReplaceAllOccurrences(QStringLiteral("a.b.A.b"), QStringLiteral("."), QStringLiteral("%1")), QStringLiteral("a%1b%1A%1b"));
    EXPECT_EQ(ReplaceAllOccurrences(QStringLiteral("aAa"), QStringLiteral("a"), QStringLiteral("")), QStringLiteral("A"));
    EXPECT_EQ(ReplaceAllOccurrences(QStringLiteral("keep"), QString(), QStringLiteral("x")), QStringLiteral("keep"));
    const QString fromNil = ReplaceAllOccurrences(QString(), QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(fromNil.isNull());
    EXPECT_TRUE(fromNil.isEmpty());
    // An empty search text leaves the text unchanged, as the null one above does.
    EXPECT_EQ(ReplaceAllOccurrences(QStringLiteral("ab"), QStringLiteral(""), QStringLiteral("x")), QStringLiteral("ab"));
    EXPECT_EQ(stringByReplacingLITERALOccurrencesOfString(QStringLiteral("xxxNamexxx and [.*]"), QStringLiteral("xxxNamexxx"),
                                                          QStringLiteral("$1")),
              QStringLiteral("$1 and [.*]"));
    EXPECT_TRUE(containsLiteralString(QStringLiteral("a.*b"), QStringLiteral(".*")));
    EXPECT_FALSE(containsLiteralString(QStringLiteral("aXb"), QStringLiteral("x")));
}

TEST(ReplacePlaceholders, ReplacesEachNumberOnceAndNeverRereadsAValue)
{
    struct Case {
        const char* text;
        QStringList values;
        const char* expected;
    };
    // Replacing one number after the other would fail the "%1%2" row: the text would become "%2%2"
    // and then "%1%1". A number without a value, such as %5 or %0, stays as text.
    const Case cases[] = {
        {"%1 of %2", {"3", "9"}, "3 of 9"},
        {"%2 before %1, %1 again", {"a", "b"}, "b before a, a again"},
        // A value holding a placeholder is text, not a template.
        {"%1 in %3", {"50%3 off", "", "~/x"}, "50%3 off in ~/x"},
        {"%1%2", {"%2", "%1"}, "%2%1"},
        {"100% of %4 and %5", {"a", "b", "c", "d"}, "100% of d and %5"},
        {"ends with %", {"a"}, "ends with %"},
        {"%%1", {"x"}, "%x"},
        {"%0 %1", {"x"}, "%0 x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplacePlaceholders(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
}

TEST(SmallTexts, NumbersAndCharacters)
{
    EXPECT_EQ(IntToString(-2147483647 - 1), QStringLiteral("-2147483648"));
    EXPECT_EQ(stringWithInt(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(stringWithCharacter(0x00E9), QStringLiteral("é"));
    // 65535 is the largest value one UTF-16 unit can hold; 65536 no longer fits and gives a text
    // that is empty but not null.
    EXPECT_EQ(stringWithCharacter(65535).size(), 1);
    EXPECT_EQ(stringWithCharacter(65536), QStringLiteral(""));
    EXPECT_FALSE(stringWithCharacter(65536).isNull());
}

TEST(FileSystemForms, PathsAsBytesAndInColonForm)
{
    EXPECT_EQ(mallocedFileSystemRepresentation(QStringLiteral("/tmp/Köln")), QByteArray("/tmp/K\xc3\xb6ln"));
    EXPECT_TRUE(mallocedFileSystemRepresentation(QString()).isNull());

    EXPECT_TRUE(HFSPathFromPOSIXPath(QStringLiteral("relative/path")).isNull());
    EXPECT_TRUE(HFSPathFromPOSIXPath(QString()).isNull());
    // The volume name depends on the machine; what follows it does not.
    const QString folder = QDir::tempPath();
    const QString volume = HFSPathFromPOSIXPath(QStorageInfo(folder).rootPath() + QLatin1Char('/'));
    ASSERT_TRUE(volume.endsWith(QLatin1Char(':')));
    ASSERT_FALSE(volume.startsWith(QLatin1Char(':')));
    // Slash and colon change places: the colon is the separator in the result, so one inside a
    // name has to become a slash.
    const QString hfs = HFSPathFromPOSIXPath(folder + QStringLiteral("/a:b/c.jpg"));
    EXPECT_TRUE(hfs.endsWith(QStringLiteral(":a/b:c.jpg"))) << hfs.toStdString();
    EXPECT_TRUE(HFSPathFromPOSIXPath(folder + QStringLiteral("/sub/")).endsWith(QStringLiteral(":sub:")));
}

TEST(StringHeight, GrowsWithWrappingAndLineBreaks)
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const float oneLine = stringHeightWithFont(QStringLiteral("word"), font, 1000);
    ASSERT_GT(oneLine, 0.0f);
    EXPECT_EQ(stringHeightWithFont(QString(), font, 100), 0.0f);
    EXPECT_FLOAT_EQ(stringHeightWithFont(QStringLiteral("one\ntwo"), font, 1000), 2 * oneLine);
    // The width of 40 must force at least two breaks; the exact count depends on the font.
    EXPECT_GE(stringHeightWithFont(QStringLiteral("many words that cannot fit one narrow line"), font, 40), 3 * oneLine);
}
