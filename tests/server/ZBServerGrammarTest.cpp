/*
 * Checks how request texts are taken apart, in two stages. ZBServerURI::parse sorts a URI into a
 * kind, a client and an argument; for a query request that argument is the text ZBServerQuery then
 * reads, by name, as plain, integer or real values. Each test walks a table of inputs and expected
 * outcomes and prints the input on failure, so a new rule is covered by adding a row. The tables
 * need no running server.
 */
#include "foundation/ClientCodes.h"
#include "server/ZBServerQuery.h"
#include "server/ZBServerURI.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// The two grammars the server reads, good and malformed texts side by side.

namespace {

using Kind = ZBServerURI::Kind;

// The argument is expected still escaped, as in "%2Fhome%2Fa.jpg_128"; unescaping belongs to the
// query reader. The client is read even when no rule matches: "/vq/Q?cmd=ping" is Kind::None, as
// markers are case-sensitive, yet still kVoskClient. A text without a known prefix, the empty one
// included, counts as kWebClient.
TEST(ZBServerURI, FirstMatchingRuleDecidesKindClientAndArgument)
{
    const struct {
        const char* uri;
        Kind kind;
        int32_t clientType;
        const char* argument;
    } cases[] = {
        {"/vq/di/%2Fhome%2Fa.jpg_128", Kind::Image, kVoskClient, "%2Fhome%2Fa.jpg_128"},
        {"/vq/q?cmd=ping", Kind::DictQuery, kVoskClient, "cmd=ping"},
        {"/ip/q?cmd=tagsList&wt=a", Kind::DictQuery, kIPhoneClient, "cmd=tagsList&wt=a"},
        {"/bq/q?cmd=resultsList", Kind::HTMLQuery, kWebClient, "cmd=resultsList"},
        {"/bq", Kind::HomePage, kWebClient, ""},
        {"/bq/", Kind::HomePage, kWebClient, ""},
        {"/bq/di/html/home/me/a.txt", Kind::DocHTML, kWebClient, "/home/me/a.txt"},
        {"/bq/di/pic.png", Kind::Image, kWebClient, "pic.png"},
        {"/ip/di/pic.png", Kind::Image, kIPhoneClient, "pic.png"},
        // An image marker inside a query argument does not make an image request, but the "/vq/di/"
        // rule comes before every query rule.
        {"/vq/q?cmd=image&path=/bq/di/x", Kind::DictQuery, kVoskClient, "cmd=image&path=/bq/di/x"},
        {"/vq/di//vq/q?x", Kind::Image, kVoskClient, "/vq/q?x"},
        // The argument ends where the marker occurs again.
        {"/vq/q?cmd=ping/vq/q?cmd=quit", Kind::DictQuery, kVoskClient, "cmd=ping"},
        {"/bq/index.html", Kind::None, kWebClient, ""},
        {"/bq/other", Kind::None, kWebClient, ""},
        {"", Kind::None, kWebClient, ""},
        {"/vq/Q?cmd=ping", Kind::None, kVoskClient, ""},
        {"vq/q?cmd=ping", Kind::None, kWebClient, ""},
        // This program's document pages share the image marker and are still reached.
        {"/vq/di/html/home/me/a%20b.png.html", Kind::DocHTML, kVoskClient, "/home/me/a%20b.png.html"},
        {"/vq/di/doc/home/di/html/a.png.64.64.png", Kind::Image, kVoskClient, "doc/home/di/html/a.png.64.64.png"},
        // Downloads and our own small images have rules of their own, after every other.
        {"/bq/dl/home/me/a%20b.png", Kind::Download, kWebClient, "/home/me/a%20b.png"},
        {"/vq/dl/home/me/a.png", Kind::Download, kVoskClient, "/home/me/a.png"},
        {"/bq/dl/home/dl/a.png", Kind::Download, kWebClient, "/home/dl/a.png"},
        {"/vq/images/tag.png", Kind::NamedImage, kVoskClient, "tag.png"},
        {"/bq/images/search.png", Kind::NamedImage, kWebClient, "search.png"},
        {"/vq/q?cmd=resultsList&p=/dl/images/x", Kind::DictQuery, kVoskClient, "cmd=resultsList&p=/dl/images/x"},
        {"/vq/di/doc/dl/images/a.png.32.32.png", Kind::Image, kVoskClient, "doc/dl/images/a.png.32.32.png"},
        {"/bq/dl", Kind::None, kWebClient, ""},
    };
    for (const auto& c : cases) {
        const ZBServerURI parsed = ZBServerURI::parse(QString::fromUtf8(c.uri));
        EXPECT_EQ(parsed.kind, c.kind) << c.uri;
        EXPECT_EQ(parsed.clientType, c.clientType) << c.uri;
        EXPECT_EQ(parsed.argument, QString::fromUtf8(c.argument)) << c.uri;
    }
}

// A pair needs exactly one "=": in "path=a=b&path=2" the first pair is passed over and "2" is
// returned, while in "path=1&path=2" the first one wins. Names are case-sensitive, and "+" stays a
// plus sign rather than becoming a space. An escape that is broken or does not decode to UTF-8
// gives no value.
TEST(ZBServerQuery, ValueForArgTakesTheFirstWellFormedPairAndUnescapesIt)
{
    const struct {
        const char* query;
        const char* name;
        const char* value;   // null: no value
    } cases[] = {
        {"cmd=ping&path=%2Fa%20b", "path", "/a b"},
        {"cmd=ping&path=%C3%A9t%C3%A9", "path", "\u00e9t\u00e9"},
        {"path=1&path=2", "path", "1"},
        {"path=a=b&path=2", "path", "2"},
        {"path&path=2", "path", "2"},
        {"cmd=ping", "path", nullptr},
        {"", "cmd", nullptr},
        {"path=", "path", ""},
        {"Path=1", "path", nullptr},
        {"path=a+b", "path", "a+b"},
        {"con=%2Fhome%2Fa%26b%3Dc%2Cd", "con", "/home/a&b=c,d"},
        {"path=%zz", "path", nullptr},
        {"path=%C3", "path", nullptr},
        {"path=%FF%FE", "path", nullptr},
        {"NumD=xxxNumDxxx", "NumD", "xxxNumDxxx"},
    };
    for (const auto& c : cases) {
        const QString value = ZBServerQuery::valueForArg(QString::fromUtf8(c.name), QString::fromUtf8(c.query));
        // QString's == treats null and empty as equal, so a missing value has to be checked with
        // isNull(). "path=" is present and empty, "cmd=ping" has no "path" at all.
        if (c.value)
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.query;
        else
            EXPECT_TRUE(value.isNull()) << c.query;
    }
}

// An empty problem text means the query is accepted. The limits count bytes, not characters, and
// are inclusive: a search text of exactly maxSearchTextBytes() passes and one byte more is
// refused.
TEST(ZBServerQuery, ProblemRefusesBrokenEscapesBadUtf8AndHugeTexts)
{
    // The prefixes count towards the size of the query. "cmd=ping&con=" is 13 bytes, so a value of
    // kMaxQueryBytes - 16 ends 3 bytes below the limit. U+00E9 takes two bytes in UTF-8, so
    // kMaxQueryBytes / 2 of them already fill the whole limit before the prefix is added.
    const struct {
        QString query;
        bool refused;
    } cases[] = {
        {QStringLiteral("cmd=resultsList&con=%2Fhome&NumD=200&Start=0"), false},
        {QStringLiteral("cmd=ping&junk&a=b=c"), false},   // not arguments: skipped, as a reader would
        {QStringLiteral(""), false},
        {QStringLiteral("cmd=ping&con=%2"), true},
        {QStringLiteral("cmd=ping&con=%GG"), true},
        {QStringLiteral("cmd=ping&con=100%"), true},
        {QStringLiteral("cmd=ping&con=%C3%28"), true},
        {QStringLiteral("cmd=ping&con=%ED%A0%80"), true},   // an encoded surrogate
        {QStringLiteral("cmd=ping&search=") + QString(1024 * 1024, u'a'), true},
        {QStringLiteral("cmd=ping&con=") + QString(ZBServerQuery::kMaxQueryBytes - 16, u'a'), false},
        // A search text is bounded as the index bounds the queries it compiles.
        {QStringLiteral("cmd=ping&search=") + QString(ZBServerQuery::maxSearchTextBytes(), u'a'), false},
        {QStringLiteral("cmd=ping&search=") + QString(ZBServerQuery::maxSearchTextBytes() + 1, u'a'), true},
        // Few characters, many bytes.
        {QStringLiteral("cmd=ping&search=") + QString(ZBServerQuery::kMaxQueryBytes / 2, QChar(0x00e9)), true},
    };
    for (const auto& c : cases) {
        const QString problem = ZBServerQuery::problem(c.query);
        // Some of these queries are very long, so only the first 60 characters are printed.
        EXPECT_EQ(!problem.isEmpty(), c.refused) << c.query.left(60).toStdString() << " -> " << problem.toStdString();
    }
}

// Only the placeholders the clients send stand for an absent argument, each for its own argument.
TEST(ZBServerQuery, OnlyTheClientsOwnPlaceholdersCountAsUnfilled)
{
    // The match is exact and case-sensitive, with two spellings for "filter". "since" has no
    // placeholder, so "xxxsincexxx" is ordinary text there and fails as a number in the next test.
    const struct {
        const char* name;
        const char* value;
        bool unfilled;
    } cases[] = {
        {"NumD", "xxxNumDxxx", true},      {"Start", "xxxStartxxx", true},   {"filter", "xxxFILTERxxx", true},
        {"filter", "xxxFilterxxx", true},  {"NumD", "xxxStartxxx", false},   {"NumD", "xxxnumdxxx", false},
        {"Start", "xxx0xxx", false},       {"since", "xxxsincexxx", false},  {"filter", "xxxrockxxx", false},
        {"searchString", "xxxSearchStringxxx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBServerQuery::isUnfilledPlaceholder(QString::fromUtf8(c.name), QString::fromUtf8(c.value)), c.unfilled)
            << c.name << "=" << c.value;
}

// Three outcomes are told apart: a number, an absent argument (neither value nor error) and an
// error. A caller can therefore use its default for "other=1" or the unfilled "xxxNumDxxx", but
// must not do so for "NumD=" or "NumD=12abc".
TEST(ZBServerQuery, NumbersAreReadWholeAndWithinTheirRange)
{
    // Text is unescaped before it is read: "%2B7" becomes "+7" and gives 7, while "%20200" becomes
    // " 200" and is refused for its leading space. "%zz" is an error here, although valueForArg
    // returns the same null for it as for an absent argument.
    const struct {
        const char* query;
        std::optional<qint64> value;
        bool error;
    } integers[] = {
        {"NumD=200", 200, false},
        {"NumD=%2B7", 7, false},
        {"NumD=0", 0, false},
        {"other=1", std::nullopt, false},
        {"NumD=xxxNumDxxx", std::nullopt, false},
        {"NumD=xxxStartxxx", std::nullopt, true},
        {"NumD=xxx12xxx", std::nullopt, true},
        {"NumD=", std::nullopt, true},
        {"NumD=-1", std::nullopt, true},
        {"NumD=1001", std::nullopt, true},
        {"NumD=99999999999999999999999", std::nullopt, true},
        {"NumD=12abc", std::nullopt, true},
        {"NumD=1.5", std::nullopt, true},
        {"NumD=%20200", std::nullopt, true},
        {"NumD=%zz", std::nullopt, true},
    };
    for (const auto& c : integers) {
        // With the range 0 to 1000, 0 is accepted, and -1 and 1001 are errors rather than being
        // clamped.
        const auto number = ZBServerQuery::integerArg(QStringLiteral("NumD"), QString::fromUtf8(c.query), 0, 1000);
        EXPECT_EQ(number.value, c.value) << c.query;
        EXPECT_EQ(!number.error.isEmpty(), c.error) << c.query;
    }
    // 1e400 is beyond the range of a double, and infinities and NaN are refused even when spelled
    // out. 787654321.25 has an exact binary form, so comparing it with == is sound.
    const struct {
        const char* query;
        std::optional<double> value;
        bool error;
    } reals[] = {
        {"since=787654321.25", 787654321.25, false},
        {"since=0", 0.0, false},
        {"since=-1e400", std::nullopt, true},
        {"since=1e400", std::nullopt, true},
        {"since=inf", std::nullopt, true},
        {"since=nan", std::nullopt, true},
        {"since=soon", std::nullopt, true},
        {"since=-5", std::nullopt, true},
        {"since=xxxsincexxx", std::nullopt, true},
    };
    for (const auto& c : reals) {
        // The lower bound of 0 is what refuses "since=-5", which is otherwise a well-formed
        // number.
        const auto number = ZBServerQuery::realArg(QStringLiteral("since"), QString::fromUtf8(c.query), 0, 1e12);
        EXPECT_EQ(number.value, c.value) << c.query;
        EXPECT_EQ(!number.error.isEmpty(), c.error) << c.query;
    }
}

} // namespace
