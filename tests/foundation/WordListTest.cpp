/*
 * Checks splitting text into words, writing and reading tag strings, and trimming. Two splitters
 * run over the same table and must agree on it. The tag writer and reader are tested apart and
 * then as a round trip, and the trimming tests show which characters each function takes off the
 * ends.
 */
#include "foundation/NSArrayRusksAdditions.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

namespace {

QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* w : list)
        result.append(QString::fromUtf8(w));
    return result;
}

} // namespace

TEST(WordList, SplitsAtBlanksAndGroupsQuotedPhrases)
{
    // A word ending in a colon takes the next word onto itself, but the joined word takes no more:
    // "a: b: c" gives "a:b:" and "c". Tabs do not separate, yet a tab standing alone between
    // blanks leaves an empty word.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"red \"big dog\"  cat", words({"red", "big dog", "cat"})},
        {"\"big dog\"cat", words({"big dog", "cat"})},
        {"x\"a b\"", words({"x", "a b"})},
        {"\"\"", words({""})},
        {"\"open phrase", words({"open phrase"})},
        {"tag: \"big dog\"", words({"tag:big dog"})},
        {"a: b: c", words({"a:b:", "c"})},
        {"tag: holiday", words({"tag:holiday"})},
        {"trailing:", words({"trailing:"})},
        {"", words({})},
        {"   ", words({})},
        {"a\tb", words({"a\tb"})},
        {"one \t two", words({"one", "", "two"})},
        {"\"a  b\"", words({"a  b"})},
        {"  padded\n  ", words({"padded"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSpaceAndQuoteDelimitedStringIntoArray(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_EQ(componentsSeparatedByBlanksAndQuotes(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(TagString, WritesQuotedTagsJoinedByBlanks)
{
    EXPECT_EQ(tagFormattedStringOld(words({"red", "big dog"})), QStringLiteral("red \"big dog\""));
    EXPECT_EQ(tagFormattedStringOld(words({"big dog"})), QStringLiteral("\"big dog\""));
    // Only a blank brings quotes around a tag; a quote inside it is written as it is.
    EXPECT_EQ(tagFormattedStringOld(words({"a\"b"})), QStringLiteral("a\"b"));
    const QString empty = tagFormattedStringOld(QStringList());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(formattedTag(QStringLiteral("x y")), QStringLiteral("\"x y\""));
}

TEST(TagString, ReadsTagsBack)
{
    // Duplicates are found without regard to case and the first spelling wins, so "Red red" keeps
    // "Red". A leading & is dropped before that comparison, and tags left empty disappear.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"red \"big dog\"", words({"red", "big dog"})},
        {"&red &Red blue", words({"red", "blue"})},
        {"Red red", words({"Red"})},
        {"a\"b", words({"a", "b"})},
        {"big%20dog  \"\"  &", words({"big dog"})},
        {"", words({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arrayWithTagFormattedStringOld(QString::fromUtf8(c.text)), c.expected) << c.text;
    const QStringList tags = words({"red", "big dog", "Köln"});
    EXPECT_EQ(arrayWithTagFormattedStringOld(tagFormattedStringOld(tags)), tags);
}

TEST(CleanAndTrimTag, TrimsBlanksThenRemovesLineBreaksThenDecodesBlanks)
{
    EXPECT_EQ(CleanAndTrimTag(QStringLiteral(" big%20dog ")), QStringLiteral("big dog"));
    // Trimming runs before %20 is decoded, so the decoded blank survives at the end.
    EXPECT_EQ(CleanAndTrimTag(QStringLiteral("dog%20")), QStringLiteral("dog "));
    EXPECT_EQ(CleanAndTrimTag(QStringLiteral("\tdo\r\ng ")), QStringLiteral("\tdog"));
    EXPECT_TRUE(CleanAndTrimTag(QString()).isNull());
}

TEST(Trimming, EachSetTrimsOnlyItsOwnCharactersAndOnlyAtTheEnds)
{
    // The trailing U+2028 goes, but the quote before it is not in this set and stops the trim.
    const QString text = QStringLiteral("\n\t \u00a0a b,\"\u2028");
    EXPECT_EQ(TrimWhiteStuff(text), QStringLiteral("a b,\""));
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral("\t \u00a0a b\n")), QStringLiteral("a b\n"));
    // A newline is content to TrimWhiteSpace, so it also shields the blank behind it.
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral("\n a\t")), QStringLiteral("\n a"));
    EXPECT_EQ(TrimWhiteStuffAndSomePunctuation(QStringLiteral("\"'/\\,. a;b! \r\n\t")), QStringLiteral("a;b!"));
    EXPECT_EQ(TrimWhiteStuffAndSomePunctuation(QStringLiteral("\u00a0a")), QStringLiteral("\u00a0a"));
    EXPECT_TRUE(TrimWhiteStuff(QString()).isNull());
    EXPECT_TRUE(TrimWhiteSpace(QString()).isNull());
    // One prefix is removed per call, not the whole run.
    EXPECT_EQ(RemoveLeading(QStringLiteral("&&red"), QStringLiteral("&")), QStringLiteral("&red"));
    EXPECT_EQ(RemoveLeading(QStringLiteral("red"), QStringLiteral("&")), QStringLiteral("red"));
}
