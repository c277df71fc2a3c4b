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
    EXPECT_EQ(tooDeep.error.position, MDQuery::maxNesting);

    EXPECT_FALSE(MDQuery::compile(QString(1'000'000, u'('), registry).ok());
}

// Long chains of one operator stay flat, so neither compiling nor evaluating them recurses.
TEST(MDQueryParse, LongChainsEvaluate)
{
    MDAttributeRegistry registry;
    QStringList clauses;
    // As many clauses as the longest query text holds (22 bytes each with the "&&").
    for (int i = 0; i < 2'900; ++i)
        clauses.append(QStringLiteral("kMDItemFSSize >= %1").arg(i % 10));
    const MDQuery::CompileResult result = MDQuery::compile(clauses.join(" && "), registry);
    ASSERT_TRUE(result.ok()) << result.error.message.toStdString();

    MDItemValues item;
    item.set(registry.idFor(u"kMDItemFSSize"), MDValue::integer(9));
    EXPECT_TRUE(result.query->matches(item, 0));
    item.set(registry.idFor(u"kMDItemFSSize"), MDValue::integer(8));
    EXPECT_FALSE(result.query->matches(item, 0));
}

TEST(MDQueryParse, TimeDependenceIsReported)
{
    MDAttributeRegistry registry;
    EXPECT_TRUE(MDQuery::compile("(kMDItemFSName == \"a\") || (kMDItemContentModificationDate > $time.now(-5))", registry)
                    .query->dependsOnTime());
    EXPECT_FALSE(MDQuery::compile("(kMDItemFSName == \"$time.now\")", registry).query->dependsOnTime());
}

} // namespace
