#include "SearchClientTestSupport.h"

// A section's query for a state, and which replies it takes: the section model over a transport
// the test answers by hand.

namespace {

using namespace SearchClientTest;

QString tagsQuery(const char* folder)
{
    return QStringLiteral("q?cmd=tagsList&con=%1&uti=tree_public.image&").arg(QLatin1String(folder));
}

QVariantMap replyWithItems(const QStringList& titles, const QVariantMap& extra = {})
{
    QVariantList items;
    for (const QString& title : titles)
        items.append(QVariantMap{{"title", title}});
    QVariantMap reply{{"mainCategoryID", "s_tag_user"},
                      {"categoriesList", QVariantList{QVariantMap{{"ID", "s_other"}, {"items", QVariantList{QVariantMap{{"title", "no"}}}}},
                                                      QVariantMap{{"ID", "s_tag_user"}, {"items", items}}}}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

QStringList titles(const VKSection& section)
{
    QStringList result;
    for (const QVariant& item : section.itemArray())
        result.append(item.toMap().value("title").toString());
    return result;
}

class SectionModelTest : public SearchClientFixture {
protected:
    std::unique_ptr<VKSectionViewController> view = addSection("tagsList");
    VKSection& section = *view->section();
};

TEST_F(SectionModelTest, QueryFromStateWithFilterEscaped)
{
    EXPECT_EQ(section.combineSectionPrefixAndSearchSegment("con=~&"), tagsQuery("~"));
    EXPECT_TRUE(section.combineSectionPrefixAndSearchSegment(QString()).isEmpty());

    controller->setSearchStateURL("con=~&", true);
    section.setFilterString("a&b=c,d");
    EXPECT_EQ(section.sectionURLStringWithFilter(), tagsQuery("~") + "filter=a%26b%3Dc%2Cd&");
    EXPECT_EQ(launched(), (QStringList{tagsQuery("~"), tagsQuery("~") + "filter=a%26b%3Dc%2Cd&"}));

    // The very text held sends nothing; an equal text from elsewhere asks again.
    const QString held = section.filterString();
    section.setFilterString(held);
    EXPECT_EQ(launched().size(), 2);
    section.setFilterString(QString::fromLatin1("a&b=c,d"));
    EXPECT_EQ(queue->launched().size(), 2u);   // joined the request still in flight
    EXPECT_EQ(section.itemDictionaryAtIndex(0), QVariantMap());
}

TEST_F(SectionModelTest, AcceptanceOfReplies)
{
    controller->setSearchStateURL("con=a&", true);
    launched();
    controller->setSearchStateURL("con=b&", true);   // the first request is in flight: it still comes
    ASSERT_EQ(launched(), (QStringList{tagsQuery("a"), tagsQuery("b")}));

    // None yet: a stale first reply is taken, but its "searchURL" must not move the window back.
    answer(tagsQuery("a"), replyWithItems({"old"}, {{"searchURL", "con=a&"}}));
    EXPECT_EQ(titles(section), QStringList{"old"});
    EXPECT_EQ(controller->searchStateURL(), "con=b&uti=tree_public.image&");

    // Current: taken, and its "searchURL" becomes the state without a history entry.
    answer(tagsQuery("b"), replyWithItems({"new", "newer"}, {{"searchURL", "con=b&tag=x&"}}));
    EXPECT_EQ(titles(section), (QStringList{"new", "newer"}));
    EXPECT_EQ(controller->searchStateURL(), "con=b&tag=x&uti=tree_public.image&");
    EXPECT_EQ(controller->history().count(), 2);
    EXPECT_EQ(section.itemDictionaryAtIndex(1).value("title"), "newer");
    EXPECT_EQ(section.itemDictionaryAtIndex(2), QVariantMap());

    // Stale, with a good reply held: refused.
    controller->setSearchStateURL("con=c&", true);
    launched();
    controller->setSearchStateURL("con=d&", true);
    answer(tagsQuery("c"), replyWithItems({"stale"}));
    EXPECT_EQ(titles(section), (QStringList{"new", "newer"}));

    // Unreadable: logged, the good reply kept, nothing counted.
    const int complete = section.completeDictionaryCount();
    answerBytes(tagsQuery("d"), "<html>not a reply</html>");
    EXPECT_EQ(titles(section), (QStringList{"new", "newer"}));
    EXPECT_EQ(section.completeDictionaryCount(), complete);

    // Empty, held: any reply is taken, even a stale one.
    controller->setSearchStateURL("con=e&", true);
    launched();
    controller->setSearchStateURL("con=f&", true);
    answer(tagsQuery("f"), QVariantMap{});
    EXPECT_TRUE(section.itemArray().isEmpty());
    answer(tagsQuery("e"), replyWithItems({"late"}));
    EXPECT_EQ(titles(section), QStringList{"late"});
}

TEST_F(SectionModelTest, PartialAndCompleteCounts)
{
    controller->setSearchStateURL("con=~&", true);
    const QString query = tagsQuery("~");
    EXPECT_TRUE(section.searchDone());   // before the first reply

    const struct {
        QVariant searchdone;
        int complete;
        int partial;
    } steps[] = {
        {false, 0, 1}, {false, 0, 2}, {true, 1, 0}, {QVariant(), 2, 0}, {false, 2, 1},
    };
    for (const auto& step : steps) {
        QVariantMap reply = replyWithItems({"t"});
        if (step.searchdone.isValid())
            reply.insert("searchdone", step.searchdone);
        section.refreshDataFromServer();
        answer(query, reply);
        EXPECT_EQ(section.completeDictionaryCount(), step.complete);
        EXPECT_EQ(section.partialDictionaryCount(), step.partial);
    }
}

TEST_F(SectionModelTest, AChangedQueryWithdrawsTheWaitingOne)
{
    queue->reachable = false;
    controller->setSearchStateURL("con=a&", true);
    controller->setSearchStateURL("con=b&", true);
    queue->reachable = true;
    queue->pass();
    queue->pass();
    EXPECT_EQ(launched(), QStringList{tagsQuery("b")});
}

TEST_F(SectionModelTest, TakenReplySetsTheWindowTitle)
{
    controller->setSearchStateURL("con=~&", true);
    answer(tagsQuery("~"), replyWithItems({"t"}, {{"searchDescription", "Tagged sea"}}));
    EXPECT_EQ(view->windowTitle(), "Tagged sea");
    section.refreshDataFromServer();
    answer(tagsQuery("~"), replyWithItems({"t"}, {{"searchDescription", ""}}));
    EXPECT_EQ(view->windowTitle(), "Vosk");
}

} // namespace
