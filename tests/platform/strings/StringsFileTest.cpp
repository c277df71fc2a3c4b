/*
 * Feeds raw bytes of .strings text to parseStrings and compares both halves of its result: the
 * entries by key, and the lines of what could not be read. The first test holds well-formed input,
 * for which no bad line may be reported. The second holds broken input, where the good entries
 * around the fault must survive. The last puts invalid UTF-8 inside a value.
 */
#include "platform/strings/StringsFile.h"

#include <gtest/gtest.h>

using StringTables::parseStrings;

namespace {

// One input with its whole expected result; badLines counts from 1 and lists the lines in file
// order.
struct Row {
    const char* label;
    QByteArray file;
    QHash<QString, QString> entries;
    QList<int> badLines;
};

} // namespace

TEST(StringsFile, ParsesEntriesCommentsAndEscapes)
{
    const QList<Row> rows = {
        {"empty file", "", {}, {}},
        {"only comments", "/* a */ // b\n/* multi\nline */\n", {}, {}},
        {"one entry", "\"k\" = \"v\";", {{"k", "v"}}, {}},
        {"no blanks", "\"k\"=\"v\";\"l\"=\"w\";", {{"k", "v"}, {"l", "w"}}, {}},
        {"escapes", R"("k" = "a\"b\\c\nd\te\rf\'g\x";)", {{"k", "a\"b\\c\nd\te\rf'gx"}}, {}},
        {"unicode escape", R"("k" = "\U00e9\u20AC";)", {{"k", QStringLiteral("é€")}}, {}},
        {"short unicode escape stands for itself", R"("k" = "\U12";)", {{"k", "U12"}}, {}},
        {"UTF-8 and byte-order mark", "\xef\xbb\xbf\"caf\xc3\xa9\" = \"\xe2\x82\xac\";", {{QStringLiteral("café"), QStringLiteral("€")}}, {}},
        {"value spans lines", "\"k\" = \"one\ntwo\";", {{"k", "one\ntwo"}}, {}},
        {"comment markers inside strings", "\"//k\" = \"/* v */\";", {{"//k", "/* v */"}}, {}},
        {"comments between tokens", "\"k\" /*1*/ = // 2\n \"v\" /*3*/ ;", {{"k", "v"}}, {}},
        {"empty key and value", "\"\" = \"\";", {{"", ""}}, {}},
        {"later duplicate wins", "\"k\" = \"1\";\n\"k\" = \"2\";", {{"k", "2"}}, {}},
        {"printf signs stay text", "\"k\" = \"%d %@ %1\";", {{"k", "%d %@ %1"}}, {}},
    };
    for (const Row& row : rows) {
        const auto parsed = parseStrings(row.file);
        // Compares the whole hash, so an entry too many fails as well as a missing one.
        EXPECT_EQ(parsed.entries, row.entries) << row.label;
        EXPECT_EQ(parsed.badLines, row.badLines) << row.label;
    }
}

TEST(StringsFile, MalformedEntryIsSkippedWithItsLineAndReadingGoesOn)
{
    // An entry without its semicolon is dropped even at the end of the file, and a stray semicolon
    // counts as a bad line. An unterminated value or comment is reported once, at the line where
    // it starts, though it takes the rest of the file with it.
    const QList<Row> rows = {
        {"missing semicolon", "\"a\" = \"1\"\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"missing semicolon at the end", "\"a\" = \"1\";\n\"b\" = \"2\"", {{"a", "1"}}, {2}},
        {"missing equals", "\"a\" \"1\";\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"unquoted key", "a = \"1\";\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"key alone", "\"a\";\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"junk after value", "\"a\" = \"1\" x;\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"two bad lines", "x\n\"a\" = \"1\";\ny\n", {{"a", "1"}}, {1, 3}},
        {"unterminated value", "\"a\" = \"1;\n", {}, {1}},
        {"unterminated comment swallows the rest", "\"a\" = \"1\";\n/* open\n\"b\" = \"2\";", {{"a", "1"}}, {2}},
        {"comment open inside an entry", "\"a\" = /* open\n\"b\" = \"2\";", {}, {1}},
        {"backslash at the end", "\"a\" = \"1\\", {}, {1}},
        {"stray semicolons", ";\n\"a\" = \"1\";", {{"a", "1"}}, {1}},
    };
    for (const Row& row : rows) {
        const auto parsed = parseStrings(row.file);
        EXPECT_EQ(parsed.entries, row.entries) << row.label;
        EXPECT_EQ(parsed.badLines, row.badLines) << row.label;
    }
}

TEST(StringsFile, InvalidUtf8DoesNotStopTheRest)
{
    const auto parsed = parseStrings("\"a\" = \"\xff\xfe\";\n\"b\" = \"2\";");
    EXPECT_EQ(parsed.entries.value(QStringLiteral("b")), QStringLiteral("2"));
    // Only the key is checked, which leaves open what the undecodable bytes become.
    EXPECT_TRUE(parsed.entries.contains(QStringLiteral("a")));
}
