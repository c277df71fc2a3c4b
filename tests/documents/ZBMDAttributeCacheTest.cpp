#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBMDAttributeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "xelvar/Xelvar.h"

#include <gtest/gtest.h>

using namespace DocumentsTest;

namespace {

// Counts the single reads of items (the query's own reads go through the same call, so tests
// look at the count only after the first run).
class CountingCache : public ZBMDAttributeCache {
public:
    using ZBMDAttributeCache::ZBMDAttributeCache;
    QVariant getValueForItem(const MDItemRef& item) override
    {
        ++reads;
        return ZBMDAttributeCache::getValueForItem(item);
    }
    std::atomic<int> reads{0};
};

// count files below Pictures/<attribute>/ holding the stored attribute, and one without it.
MDItemRef makeFilesWithAttribute(const QString& attribute, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths.append(homePath(QStringLiteral("Pictures/%1/f%2.png").arg(attribute).arg(i)));
        makeImage(paths.last());
        EXPECT_FALSE(Xelvar::setXAttrMetaData(QVariant(qint64(i + 1)), attribute, paths.last()).has_value());
    }
    const QString without = homePath(QStringLiteral("Pictures/%1/without.png").arg(attribute));
    makeImage(without);
    EXPECT_TRUE(waitFor([&] {
        return MDIndex::shared().indexedItemForPath(without)
               && std::all_of(paths.begin(), paths.end(), [&](const QString& path) {
                      const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
                      return item && item->valueForAttribute(attribute).isValid();
                  });
    }));
    return MDIndex::shared().indexedItemForPath(without);
}

} // namespace

TEST(ZBMDAttributeCacheTest, UpToDateOrCappedByTheFirstRunsCount)
{
    ASSERT_TRUE(startDocuments());
    struct Case {
        const char* attribute;
        int files;   // cap 20: 0.95 of it is 19
        bool upToDate;
    };
    for (const Case c : {Case{"kMDItemCacheTestBelow", 18, true}, Case{"kMDItemCacheTestAtCap", 19, false}}) {
        const QString attribute = QString::fromLatin1(c.attribute);
        const MDItemRef without = makeFilesWithAttribute(attribute, c.files);
        ASSERT_TRUE(without);
        CountingCache cache({attribute}, 20);
        ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); })) << c.attribute;
        EXPECT_EQ(cache.isUpToDate(), c.upToDate) << c.attribute;
        EXPECT_EQ(cache.usingQuery(), c.upToDate) << c.attribute;
        {
            std::lock_guard guard(cache.lock());
            EXPECT_EQ(qsizetype(cache.values().size()), qsizetype(c.files)) << c.attribute;
        }

        const int before = cache.reads.load();
        EXPECT_FALSE(cache.valueForItem(without).isValid());
        EXPECT_EQ(cache.reads.load(), before + (c.upToDate ? 0 : 1)) << c.attribute << ": absence trusted only when up to date";
        EXPECT_FALSE(cache.valueForItem(without).isValid());
        EXPECT_EQ(cache.reads.load(), before + (c.upToDate ? 0 : 1)) << c.attribute << ": a missing value is remembered";

        cache.unCacheDataForItem(without);
        EXPECT_FALSE(cache.valueForItemIfCached(without.get()).isValid()) << "never a marker";
        EXPECT_FALSE(cache.valueForItem(without).isValid());
        EXPECT_EQ(cache.reads.load(), before + (c.upToDate ? 1 : 2)) << c.attribute << ": forgotten items are read again";
    }
}

TEST(ZBMDAttributeCacheTest, ACacheWhoseQueryCannotBeMadeReadsSinglyAndCountsAsDone)
{
    ASSERT_TRUE(startDocuments());
    const QString path = homePath(u"Pictures/broken/b.png"_qs);
    makeImage(path);
    ASSERT_TRUE(waitUntilIndexed(path));
    CountingCache broken({u"kMDItemFSName )("_qs}, 0);
    ASSERT_TRUE(waitFor([&] { return broken.firstRunDone(); }));
    EXPECT_FALSE(broken.usingQuery());
    EXPECT_TRUE(broken.okToCalculateMissingItems());
    EXPECT_EQ(broken.maxQuerySize(), 300000);
    broken.valueForItem(MDIndex::shared().indexedItemForPath(path));
    EXPECT_EQ(broken.reads.load(), 1);
    EXPECT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); })) << "not held up by the broken cache";
}

TEST(ZBMDAttributeCacheTest, LiveUpdatesFollowTagsAddedAndRemoved)
{
    ASSERT_TRUE(startDocuments());
    const QString path = homePath(u"Pictures/removal/r.png"_qs);
    makeImage(path);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"last"_qs}, path).has_value());
    ASSERT_TRUE(waitUntilIndexed(path));
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    ASSERT_TRUE(waitFor([&] { return doc->tagNamesOfTypeUserEntered().size() == 1; }));
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{}, path).has_value());
    EXPECT_TRUE(waitFor([&] { return doc->tagNamesOfTypeUserEntered().isEmpty(); }));
}
