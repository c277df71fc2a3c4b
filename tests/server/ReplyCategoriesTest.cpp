/*
 * Fills replies by hand, without a server, and checks how they are organised. Categories wait in
 * categoriesDict under their ID while items are added; organizeCategories then moves those with
 * items into categoriesList, ordered by sort key. The order of calls therefore matters: a category
 * before its items, and all items before organising. The client type in the reply decides whether
 * long categories are split.
 */
#include "server/ZBServerReplies.h"

#include "foundation/ClientCodes.h"

#include <gtest/gtest.h>

// Building categories of items and ordering them into the list clients draw.

namespace {

using namespace ZBServerReplies;

ZBServerReply emptyReply(int32_t clientType = kVoskClient)
{
    return ZBServerReply{{"query", "cmd=tagsList"}, {"clientType", clientType}, {"categoriesDict", QVariantMap()}};
}

// The flag is the reverse of the stored value: keeping the order is written as "sort" = "NO". A
// category without the key has to be built by hand, since this helper always sets it.
ZBReplyCategory makeCategory(const QString& ID, const QString& sortKey, bool keepOrder = true)
{
    return ZBReplyCategory{{"ID", ID}, {"sortKey", sortKey}, {"sort", keepOrder ? "NO" : "YES"}};
}

// The items differ only in their titles; url and count are fixed fillers.
void addTitles(ZBServerReply& reply, const QString& categoryID, const QStringList& titles)
{
    for (const QString& title : titles)
        addItem(reply, title, "u", QString(), "1", categoryID);
}

// Reads the IDs in list order. A reply without categoriesList gives an empty result.
QStringList categoryIDs(const ZBServerReply& reply)
{
    QStringList IDs;
    for (const QVariant& category : reply.value("categoriesList").toList())
        IDs.append(category.toMap().value("ID").toString());
    return IDs;
}

QStringList titlesOf(const QVariant& category)
{
    QStringList titles;
    for (const QVariant& item : category.toMap().value("items").toList())
        titles.append(item.toMap().value("title").toString());
    return titles;
}

TEST(ReplyCategories, ItemsCarryTheirKeysOnlyWhenGiven)
{
    ZBServerReply reply = emptyReply();
    addCategory(kUserTagCategory, reply);
    addItem(reply, "sea", "wt=sea&", "i/tag.png", "3", "s_tag_user", true, "%1 files tagged %2");
    // With everything left empty, title, url and count are still stored as empty strings, while
    // the icon, status and clickRemoves keys are left out.
    addItem(reply, QString(), QString(), QString(), QString(), "s_tag_user");
    addItem(reply, "lost", "u", QString(), "1", "no_such_category");

    const QVariantList items = categoryDict("s_tag_user", reply).value("items").toList();
    ASSERT_EQ(items.size(), 2) << "an item for a missing category is dropped";
    EXPECT_EQ(items[0].toMap(), (QVariantMap{{"title", "sea"}, {"url", "wt=sea&"}, {"count", "3"},
                                             {"iURL", "i/tag.png"}, {"clickRemoves", "yes"},
                                             {"status", "%1 files tagged %2"}}));
    const QVariantMap bare = items[1].toMap();
    // A QVariantMap returns its keys in ascending order, so the order in which they were inserted
    // plays no part.
    EXPECT_EQ(bare.keys(), (QStringList{"count", "title", "url"}));
    EXPECT_EQ(bare.value("title").toString(), "");
}

// Both constants use the ID s_selected, so the second addition changes nothing and the title stays
// that of the tags. Asking for an unknown ID gives an empty map.
TEST(ReplyCategories, ADuplicateIDKeepsTheFirstCategory)
{
    ZBServerReply reply = emptyReply();
    addCategory(kSelectedTagsCategory, reply);
    addCategory(kSelectedFileTypesCategory, reply);
    EXPECT_EQ(categoryDict("s_selected", reply).value("title").toString(), "Selected Tags");
    EXPECT_TRUE(categoryDict("none", reply).isEmpty());
}

TEST(ReplyCategories, OrganisingDropsEmptyCategoriesAndSortsByKeyIgnoringCase)
{
    ZBServerReply reply = emptyReply();
    addCategory(makeCategory("b", "bbbb"), reply);
    addCategory(makeCategory("z", "zzzz"), reply);
    addCategory(makeCategory("a", "AAAA"), reply);
    addCategory(makeCategory("c", "cccc"), reply);
    // Ignoring case, the key "aaa" would put this category first, but it gets no items and so
    // drops out of the list.
    addCategory(makeCategory("never", "aaa"), reply);
    for (const char* ID : {"b", "z", "a"})
        addTitles(reply, ID, {"x"});
    // Given items once, then none: still empty.
    addItems(reply, {}, "c");

    organizeCategories(reply);
    EXPECT_EQ(categoryIDs(reply), (QStringList{"a", "b", "z"}));
    // Once the list is built the dictionary is removed, so clients get the categories only once.
    EXPECT_FALSE(reply.contains("categoriesDict"));
    EXPECT_FALSE(reply.contains("categoriesListIndexTitles"));
}

// When nothing is left to list, the dictionary stays in the reply, but emptied of the two
// categories added.
TEST(ReplyCategories, AReplyWithoutItemsHasNoListAndAnEmptyDictionary)
{
    ZBServerReply reply = emptyReply();
    addCategory(kDocCategory, reply);
    addCategory(kMoreCategory, reply);
    organizeCategories(reply);
    EXPECT_FALSE(reply.contains("categoriesList"));
    ASSERT_TRUE(reply.contains("categoriesDict"));
    EXPECT_TRUE(reply.value("categoriesDict").toMap().isEmpty());
}

TEST(ReplyCategories, ItemsAreSortedByTitleUnlessTheCategoryKeepsItsOrder)
{
    ZBServerReply reply = emptyReply();
    addCategory(makeCategory("sorted", "a", false), reply);
    addCategory(makeCategory("kept", "b", true), reply);
    ZBReplyCategory unsaid{{"ID", "unsaid"}, {"sortKey", "c"}};
    addCategory(unsaid, reply);
    // All three categories get the same titles in the same order, so any difference afterwards
    // comes from the "sort" value alone.
    for (const char* ID : {"sorted", "kept", "unsaid"})
        addTitles(reply, ID, {"b", "A", "c"});

    organizeCategories(reply);
    const QVariantList list = reply.value("categoriesList").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(titlesOf(list[0]), (QStringList{"A", "b", "c"}));
    EXPECT_EQ(titlesOf(list[1]), (QStringList{"b", "A", "c"}));
    EXPECT_EQ(titlesOf(list[2]), (QStringList{"A", "b", "c"})) << "no \"sort\" means sorted";
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles.append(prefix + QString::number(i));
    return titles;
}

TEST(ReplyCategories, PhoneClientsGetLongCategoriesSplitByFirstLetter)
{
    struct Case {
        const char* what;
        int32_t clientType;
        QStringList titles;
        QStringList expectedIDs;
    };
    // Both lists hold 101 titles, one above the limit: 98 + 3 and 100 + 1. The first case below
    // stops at 99 + 1 = 100 and stays whole.
    const QStringList long101 = numbered("b", 98) + QStringList{"apple", "Avocado", "7up"};
    const QStringList accented = numbered("e", 100) + QStringList{"\u00e9t\u00e9"};
    const Case cases[] = {
        {"100 items stay whole", kIPhoneClient, numbered("b", 99) + QStringList{"a"}, {"s_tag_user"}},
        {"101 items are split", kIPhoneClient, long101, {"s_tag_user#", "s_tag_userA", "s_tag_userB"}},
        {"other clients never split", kVoskClient, long101, {"s_tag_user"}},
        {"accented lower case goes under its capital", kIPhoneClient, accented, {"s_tag_userE", "s_tag_user\u00c9"}},
    };
    for (const Case& c : cases) {
        ZBServerReply reply = emptyReply(c.clientType);
        addCategory(kUserTagCategory, reply);
        addTitles(reply, "s_tag_user", c.titles);
        organizeCategories(reply);
        EXPECT_EQ(categoryIDs(reply), c.expectedIDs) << c.what;
    }

    ZBServerReply reply = emptyReply(kIPhoneClient);
    addCategory(kUserTagCategory, reply);
    addTitles(reply, "s_tag_user", long101);
    organizeCategories(reply);
    const QVariantList list = reply.value("categoriesList").toList();
    ASSERT_EQ(list.size(), 3);
    const QVariantMap letterA = list[1].toMap();
    EXPECT_EQ(letterA.value("title").toString(), "A");
    EXPECT_EQ(letterA.value("indexTitle").toString(), "A");
    // The letter is appended to the category's own key, "cccc" + "A". The parts thus stay where
    // the whole category stood and follow each other by letter, with "#" for titles such as 7up
    // ahead of A.
    EXPECT_EQ(letterA.value("sortKey").toString(), "ccccA");
    EXPECT_EQ(letterA.value("sort").toString(), "YES") << "a sub-category is a copy of its category";
    // Sorted inside the part ignoring case: by character code the capital of Avocado would come
    // before apple.
    EXPECT_EQ(titlesOf(letterA), (QStringList{"apple", "Avocado"}));
    EXPECT_EQ(titlesOf(list[0]), QStringList{"7up"});
    EXPECT_EQ(titlesOf(list[2]).size(), 98);
}

TEST(ReplyCategories, IndexTitlesComeWithSixCategoriesThatHaveThem)
{
    // Five and six lie on either side of the limit. The plain category is added in both rounds, so
    // the first has six categories in all and still gets no index titles: only those with a title
    // count.
    for (int withTitles : {5, 6}) {
        ZBServerReply reply = emptyReply();
        for (int i = 0; i < withTitles; ++i) {
            ZBReplyCategory category = makeCategory(QString("c%1").arg(i), QString("k%1").arg(i));
            category.insert("indexTitle", QString(QChar(u'A' + i)));
            addCategory(category, reply);
            addTitles(reply, category.value("ID").toString(), {"x"});
        }
        addCategory(makeCategory("plain", "a"), reply);
        addTitles(reply, "plain", {"x"});
        organizeCategories(reply);
        if (withTitles == 5) {
            EXPECT_FALSE(reply.contains("categoriesListIndexTitles"));
            continue;
        }
        // There is one entry for each category in list order. The plain one sorts first by its key
        // "a", ahead of k0 to k5, and has no title, which gives the leading empty string and keeps
        // positions aligned with the list.
        EXPECT_EQ(reply.value("categoriesListIndexTitles").toStringList(),
                  (QStringList{"", "A", "B", "C", "D", "E", "F"}));
    }
}

} // namespace
