#include "documents/ZBDoc.h"
#include "documents/ZBDocRegistryMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MDItemRef makeItem(int i)
{
    return std::make_shared<MDItem>(u"/vosk-registry-test"_qs, QStringLiteral("f%1.jpg").arg(i), MDFileStamp{},
                                    MDItemValues{});
}

} // namespace

// Far more entries than the table starts with: every item finds its own document through every
// growth and through room made halfway for the rest at once, a second filing of an item changes
// nothing, and a document filed under two items is listed twice.
TEST(ZBDocRegistryMapTest, FindsEveryDocumentThroughGrowth)
{
    ZBDocRegistryMap map(4);
    std::vector<MDItemRef> items;
    std::vector<ZBDocRef> docs;
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        if (i == kCount / 2)
            map.reserve(std::size_t(kCount) + 1);
        items.push_back(makeItem(i));
        docs.push_back(std::make_shared<ZBDoc>(items.back(), nullptr));
        map.insert(items.back().get(), docs.back().get());
    }
    ASSERT_EQ(map.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(map.find(items[size_t(i)].get()), docs[size_t(i)]) << i;
    const MDItemRef stranger = makeItem(-1);
    EXPECT_EQ(map.find(stranger.get()), nullptr);
    EXPECT_EQ(map.find(nullptr), nullptr);

    map.insert(items[0].get(), docs[1].get());
    EXPECT_EQ(map.find(items[0].get()), docs[0]) << "an item keeps its first document";
    map.insert(stranger.get(), docs[0].get());
    EXPECT_EQ(map.find(stranger.get()), docs[0]);
    EXPECT_EQ(map.size(), std::size_t(kCount + 1));
    const QList<ZBDocRef> listed = map.documents();
    EXPECT_EQ(listed.size(), kCount + 1);
    EXPECT_EQ(listed.count(docs[0]), 2);
}

// A document's replaced item stays filed under its address: the map keeps it alive, so no new
// item can take that address and be mistaken for it.
TEST(ZBDocRegistryMapTest, RetiredItemsStayAlive)
{
    ZBDocRegistryMap map(16);
    MDItemRef old = makeItem(1);
    const std::weak_ptr<MDItem> watch = old;
    // The document already holds its new item, as after a replacement.
    const auto doc = std::make_shared<ZBDoc>(makeItem(2), nullptr);
    map.insert(old.get(), doc.get());
    map.insert(doc->mdItem().get(), doc.get());
    map.retire(std::move(old));
    map.retire(nullptr);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(map.find(watch.lock().get()), doc);
    EXPECT_EQ(map.find(doc->mdItem().get()), doc);
}
