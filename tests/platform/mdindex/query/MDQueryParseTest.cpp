/*
 * Compiles query texts and checks what comes back: an error with its message and position, or a
 * query that is then evaluated or asked whether it depends on the time. Each test makes its own
 * attribute registry and passes it to the compiler; where values are needed, the id they are
 * stored under comes from that same registry, so that query and item agree on it. The bounds on
 * nesting and text size are taken from MDQuery's constants, and the texts that probe them are
 * generated rather than written out.
 */
#include "platform/mdindex/query/MDQuery.h"

#include <gtest/gtest.h>

namespace {

struct ErrorRow {
    const char* query;
    const char* message;
    qsizetype position;
};

TEST(MDQueryParse, BadTextGivesAnErrorWithItsPosition)
{
    // Positions count from 0. In `(kMDItemFSName == "a"` the bracket, the 13 letter name, the
    // spaced operator and the quoted text take 1 + 13 + 4 + 3 = 21 characters, so a missing ')' is
    // reported at the end of the text while the message names the opening one. An unterminated
    // string is reported at its opening quote, 17, and blank text at 0, not after the blanks.
    const ErrorRow rows[] = {
        {"", "empty query", 0},
        {"   ", "empty query", 0},
        {"(kMDItemFSName == \"a\"", "missing ')' for the '(' at 0", 21},
        {"kMDItemFSName == \"a\")", "unexpected ')'", 20},
        {"(kMDItemFSName == \"a\" kMDItemKind == \"b\")", "expected ')', && or ||", 22},
        {"kMDItemFSName == \"abc", "unterminated string", 17},
        {"kMDItemFSName == \"a\\", "unterminated string", 17},
        {"kMDItemFSName \"a\"", "expected a comparison operator (==, !=, <, >, <=, >=)", 14},
        {"kMDItemFSName = \"a\"", "expected a comparison operator (==, !=, <, >, <=, >=)", 14},
        {"(kMDItemFSName == \"a\") junk", "expected && or ||", 23},
        {"(kMDItemFSName == \"a\") (kMDItemKind == \"b\")", "expected && or ||", 23},
        {"kMDItemFSName ==", "expected a value", 16},
        {"kMDItemFSName == && kMDItemKind == \"b\"", "expected a value", 17},
        {"kMDItemFSName == \"a\" &&", "expected a comparison", 23},
        {"&& kMDItemFSName == \"a\"", "expected an attribute name", 0},
        {"kMDItemFSName == \"a\"x", "unknown modifier 'x'", 20},
        {"kMDItemFSName > *", "'*' can only follow == or !=", 16},
        {"kMDItemFSName == $time.later", "unknown value function", 17},
        {"kMDItemFSName == $time.now(-abc)", "expected a number of seconds", 27},
        {"kMDItemFSName == $time.now(-5", "missing ')' after the seconds", 29},
    };
    MDAttributeRegistry registry;
    for (const ErrorRow& row : rows) {
        const MDQuery::CompileResult result = MDQuery::compile(QString::fromUtf8(row.query), registry);
        EXPECT_FALSE(result.ok()) << row.query;
        EXPECT_EQ(result.error.message.toStdString(), row.message) << row.query;
        EXPECT_EQ(result.error.position, row.position) << row.query;
    }
}

TEST(MDQueryParse, NestingIsBoundedNotAStackOverflow)
{
    MDAttributeRegistry registry;
    const auto nested = [](int depth) {
        return QString(depth, u'(') + "kMDItemFSName == \"a\"" + QString(depth, u')');
    };
    EXPECT_TRUE(MDQuery::compile(nested(MDQuery::maxNesting), registry).ok());

    const MDQuery::CompileResult tooDeep = MDQuery::compile(nested(MDQuery::maxNesting + 1), registry);
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error.message, "parentheses nested too deeply");
    // Counting from 0, the bracket at index maxNesting is the first one past the allowed depth.
    EXPECT_EQ(tooDeep.error.position, MDQuery::maxNesting);

    // A million brackets exceed the size limit as well as the nesting limit, so only the refusal
    // is checked, not which of the two messages it carries.
    EXPECT_FALSE(MDQuery::compile(QString(1'000'000, u'('), registry).ok());
}

// The longest chain of one operator a query text can hold, to the last byte of the limit.
QString chainFillingTheLimit(const QString& op)
{
    QString text;
    for (int i = 0;; ++i) {
        const QString clause = QStringLiteral("kMDItemFSSize >= %1").arg(i % 10);
        // The operator is counted for the first clause too, though none is written there. Clauses
        // are ASCII, so size() counts bytes; with a four character operator each step takes 22,
        // and the text ends at most 21 bytes below the limit.
        if (text.size() + op.size() + clause.size() > MDQuery::maxTextBytes)
            return text;
        text += (text.isEmpty() ? QString() : op) + clause;
    }
}

// Long chains of one operator stay flat, so neither compiling nor evaluating them recurses.
TEST(MDQueryParse, LongChainsEvaluate)
{
    MDAttributeRegistry registry;
    const MDAttributeId size = registry.idFor(u"kMDItemFSSize");
    const QString all = chainFillingTheLimit(u" && "_qs);
    // Both operators have two characters, so the swap keeps the length just reached.
    const QString any = chainFillingTheLimit(u" || "_qs).replace(u">="_qs, u"<="_qs);
    ASSERT_GT(all.count(u"&&"_qs), 2'500);
    const MDQuery::CompileResult allResult = MDQuery::compile(all, registry);
    const MDQuery::CompileResult anyResult = MDQuery::compile(any, registry);
    ASSERT_TRUE(allResult.ok()) << allResult.error.message.toStdString();
    ASSERT_TRUE(anyResult.ok()) << anyResult.error.message.toStdString();

    MDItemValues item;
    // The bounds cycle through 0 to 9. 9 meets every `>=`, while 8 fails `>= 9` but passes `<= 8`
    // in the other chain, and 10 is above every `<=` bound.
    item.set(size, MDValue::integer(9));
    EXPECT_TRUE(allResult.query->matches(item, 0));
    EXPECT_FALSE(MDQuery::compile(u"kMDItemFSSize > 9"_qs, registry).query->matches(item, 0));
    item.set(size, MDValue::integer(8));
    EXPECT_FALSE(allResult.query->matches(item, 0));
    EXPECT_TRUE(anyResult.query->matches(item, 0));
    item.set(size, MDValue::integer(10));
    EXPECT_FALSE(anyResult.query->matches(item, 0));
}

// A text past the limit is refused before parsing, however well formed, with a message that says why.
TEST(MDQueryParse, TextOverTheLimitIsRefused)
{
    MDAttributeRegistry registry;
    QStringList clauses;
    for (int i = 0; i < 100'000; ++i)
        clauses.append(QStringLiteral("kMDItemFSSize >= %1").arg(i % 10));
    // The second text is a valid chain plus ten blanks. Blanks around a query are allowed, so its
    // length alone can be the reason for the refusal.
    for (const QString& text : {clauses.join(u" && "_qs), chainFillingTheLimit(u" && "_qs) + u"          "_qs}) {
        const MDQuery::CompileResult result = MDQuery::compile(text, registry);
        ASSERT_FALSE(result.ok()) << text.size();
        EXPECT_EQ(result.error.message, u"the query is longer than 64 KB"_qs);
        EXPECT_EQ(result.error.position, 0);
    }
}

TEST(MDQueryParse, TimeDependenceIsReported)
{
    MDAttributeRegistry registry;
    // One branch of the `||` using the clock is enough. Inside quotes `$time.now` is plain text
    // and brings no dependence.
    EXPECT_TRUE(MDQuery::compile("(kMDItemFSName == \"a\") || (kMDItemContentModificationDate > $time.now(-5))", registry)
                    .query->dependsOnTime());
    EXPECT_FALSE(MDQuery::compile("(kMDItemFSName == \"$time.now\")", registry).query->dependsOnTime());
}

} // namespace
