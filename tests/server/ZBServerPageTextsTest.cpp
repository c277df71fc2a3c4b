#include "server/ZBServerPageTexts.h"

#include <vector>

#include <gtest/gtest.h>

// A page's texts copied into blocks of its own: each copy reads back as the text it was made of,
// however the texts fall across the blocks, and after the storage has moved.

namespace {

TEST(ZBPageTexts, KeptTextsReadBackAsGivenAcrossBlocksAndAMove)
{
    struct Case {
        const char* what;
        QString first;
        QString second;   // null: kept alone
    };
    const Case cases[] = {
        {"a null text stays null", QString(), QString()},
        {"an empty text stays empty", QStringLiteral(""), QString()},
        {"a name beyond ASCII", QStringLiteral("Été ☀ 😀.png"), QString()},
        {"longer than any block", QString(70000, QChar(u'x')), QString()},
        {"a text after the long one", QStringLiteral("/home/me/Pictures/sand.png"), QString()},
        {"two joined", QStringLiteral("Tags: "), QStringLiteral("sea, sand")},
        {"joined to an empty one", QStringLiteral("Tags: "), QStringLiteral("")},
        {"an empty one joined to a text", QStringLiteral(""), QStringLiteral("none")},
        {"both empty", QStringLiteral(""), QStringLiteral("")},
    };
    // A small first block, so that the texts below fill several.
    ZBPageTexts texts(16);
    std::vector<QString> kept;
    std::vector<QString> expected;
    for (int round = 0; round < 200; ++round) {
        for (const Case& c : cases) {
            kept.push_back(c.second.isNull() ? texts.keep(c.first) : texts.keepJoined(c.first, c.second));
            expected.push_back(c.second.isNull() ? c.first : c.first + c.second);
        }
    }
    const ZBPageTexts moved(std::move(texts));
    for (size_t at = 0; at < kept.size(); ++at) {
        const char* what = cases[at % std::size(cases)].what;
        EXPECT_EQ(kept[at], expected[at]) << what;
        EXPECT_EQ(kept[at].isNull(), expected[at].isNull()) << what;
    }
}

// Storage moved from takes fresh room for what it keeps next, never the room it handed on.
TEST(ZBPageTexts, StorageMovedFromKeepsItsNextTextsApart)
{
    ZBPageTexts first(1024);
    const QString a = first.keep(u"first page");
    ZBPageTexts second(std::move(first));
    const QString b = second.keep(u"second page");
    const QString c = first.keep(u"third page");
    ZBPageTexts third;
    third = std::move(second);
    const QString d = second.keep(u"fourth page");
    const QString e = third.keep(u"fifth page");
    EXPECT_EQ(a, u"first page");
    EXPECT_EQ(b, u"second page");
    EXPECT_EQ(c, u"third page");
    EXPECT_EQ(d, u"fourth page");
    EXPECT_EQ(e, u"fifth page");
}

} // namespace
