#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBMDAttributeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "support/TestSupport.h"
#include "xelvar/Xelvar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <future>
#include <mutex>
#include <thread>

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

// Answers single reads with the text in current; the read after holdNextRead() is called waits
// until release() and answers what current said when it began.
class GatedCache : public ZBMDAttributeCache {
public:
    using ZBMDAttributeCache::ZBMDAttributeCache;
    QVariant getValueForItem(const MDItemRef&) override
    {
        const QString value = current();
        if (_holding.exchange(false)) {
            _entered.set_value();
            _released.wait();
        }
        return value;
    }
    void holdNextRead() { _holding = true; }
    void waitUntilHeld() { _entered.get_future().wait(); }
    void release() { _release.set_value(); }
    void setCurrent(const QString& value)
    {
        std::lock_guard guard(_lock);
        _current = value;
    }

private:
    QString current()
    {
        std::lock_guard guard(_lock);
        return _current;
    }
    std::mutex _lock;
    QString _current;
    std::atomic<bool> _holding{false};
    std::promise<void> _entered;
    std::promise<void> _release;
    std::shared_future<void> _released{_release.get_future().share()};
};

// Answers single reads with each item's current number (set()), which change() moves on as an
// update of the item would: the new number first, then the item forgotten.
class ChangingCache : public ZBMDAttributeCache {
public:
    using ZBMDAttributeCache::ZBMDAttributeCache;
    QVariant getValueForItem(const MDItemRef& item) override
    {
        std::lock_guard guard(_lock);
        return QVariant(_current.value(item.get()));
    }
    void set(const MDItemRef& item, qint64 number)
    {
        std::lock_guard guard(_lock);
        _current.insert(item.get(), number);
    }
    void change(const MDItemRef& item, qint64 number)
    {
        set(item, number);
        unCacheDataForItem(item);
    }
    qint64 current(const MDItemRef& item)
    {
        std::lock_guard guard(_lock);
        return _current.value(item.get());
    }

private:
    std::mutex _lock;
    QHash<const MDItem*, qint64> _current;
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

// The index's item of a new image below home that no document holds, so that only a test's own
// reads reach a cache for it; null when the index does not take it or a document holds it.
MDItemRef indexedItemOfNoDocument(const QString& relativePath)
{
    const QString path = homePath(relativePath);
    makeImage(path);
    if (!waitUntilIndexed(path))
        return nullptr;
    MDItemRef item = MDIndex::shared().indexedItemForPath(path);
    return item && !ZBDocCache::mdItemInCache(item) ? item : nullptr;
}

// A new image at path holding value in the attribute when given, and its item as a folder
// listing makes it.
MDItemRef listedItem(const QString& path, const QString& attribute, std::optional<qint64> value)
{
    makeImage(path);
    if (value) {
        EXPECT_FALSE(Xelvar::setXAttrMetaData(QVariant(*value), attribute, path).has_value());
    }
    return MDIndex::shared().itemForPath(path);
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
        cache.start();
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
    broken.start();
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

// A value read with no lock held, while the item was forgotten because it changed, is older than
// the change: it must not be kept, or the change would never be read. Alike whether the item is
// read alone or among many.
TEST(ZBMDAttributeCacheTest, AValueReadAcrossAChangeIsNotKept)
{
    ASSERT_TRUE(startDocuments());
    const struct {
        const char* what;
        const char* file;
        std::function<QVariant(ZBMDAttributeCache&, const MDItemRef&)> read;
    } readers[] = {
        {"alone", "r.png", [](ZBMDAttributeCache& cache, const MDItemRef& item) { return cache.valueForItem(item); }},
        {"among many", "m.png",
         [](ZBMDAttributeCache& cache, const MDItemRef& item) {
             return cache.valuesForItems({nullptr, item, nullptr}).at(1);
         }},
    };
    for (const auto& reader : readers) {
        const MDItemRef item = indexedItemOfNoDocument(u"Pictures/race/"_qs + QLatin1String(reader.file));
        ASSERT_TRUE(item) << "only this test's reads may reach the gate";
        GatedCache cache({u"kMDItemCacheTestRace"_qs}, 0);
        cache.start();
        ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); }));
        cache.unCacheDataForItem(item);   // read on the next ask

        cache.setCurrent(u"before"_qs);
        cache.holdNextRead();
        std::thread thread([&] { EXPECT_EQ(reader.read(cache, item).toString(), u"before"_qs) << reader.what; });
        cache.waitUntilHeld();
        cache.setCurrent(u"after"_qs);
        cache.unCacheDataForItem(item);
        cache.release();
        thread.join();

        EXPECT_FALSE(cache.valueForItemIfCached(item.get()).isValid()) << reader.what << ": the older value was kept";
        EXPECT_EQ(reader.read(cache, item).toString(), u"after"_qs) << reader.what;
        EXPECT_EQ(cache.valueForItemIfCached(item.get()).toString(), u"after"_qs) << reader.what;
    }
}

// A reader that kept what it read (the ordering's rating levels) uses it while the change count
// stays: every change to what a read would answer moves it, and reads that change nothing do not.
TEST(ZBMDAttributeCacheTest, TheChangeCountMovesWithEveryChangeAReaderWouldSee)
{
    ASSERT_TRUE(startDocuments());
    const MDItemRef item = indexedItemOfNoDocument(u"Pictures/changes/c.png"_qs);
    ASSERT_TRUE(item) << "only this test's reads may change the cache";
    GatedCache cache({u"kMDItemCacheTestChanges"_qs}, 0);
    const quint64 unstarted = cache.changeCount();
    cache.start();
    ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); }));
    EXPECT_GT(cache.changeCount(), unstarted) << "the query came to vouch for the map";

    cache.setCurrent(u"first"_qs);
    const struct {
        const char* what;
        std::function<void()> step;
        bool moves;
    } cases[] = {
        {"forgotten", [&] { cache.unCacheDataForItem(item); }, true},
        {"read singly and kept", [&] { EXPECT_EQ(cache.valueForItem(item).toString(), u"first"_qs); }, true},
        {"read from the map", [&] { EXPECT_EQ(cache.valueForItem(item).toString(), u"first"_qs); }, false},
        {"read as cached", [&] { EXPECT_EQ(cache.valueForItemIfCached(item.get()).toString(), u"first"_qs); }, false},
        {"forgotten again", [&] { cache.unCacheDataForItem(item); }, true},
    };
    for (const auto& c : cases) {
        const quint64 before = cache.changeCount();
        c.step();
        EXPECT_EQ(cache.changeCount() != before, c.moves) << c.what;
    }
}

// An item the index does not hold is in no query, so an up-to-date cache reads it rather than
// trusting its absence: one made for a file inside the roots before the index read it, one for a
// file in an excluded folder, and one for a file outside the roots (a folder listing elsewhere).
TEST(ZBMDAttributeCacheTest, AnItemOutsideTheIndexIsReadSingly)
{
    ASSERT_TRUE(startDocuments());
    const QString attribute = u"kMDItemCacheTestOutside"_qs;
    CountingCache cache({attribute}, 0);
    cache.start();
    ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); }));
    ASSERT_TRUE(cache.isUpToDate());

    QTemporaryDir elsewhere(QDir::tempPath() + u"/vosk-outside-XXXXXX"_qs);
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_FALSE(elsewhere.path().startsWith(VoskTest::homeFolder()));
    struct Case {
        const char* what;
        MDItemRef item;
        QVariant value;
    };
    const Case cases[] = {
        {"not read yet",
         std::make_shared<MDItem>(homePath(u"Pictures/unread"_qs), u"u.png"_qs, MDFileStamp{}, MDItemValues()),
         QVariant()},
        {"in an excluded folder", listedItem(homePath(u"Pictures/skipped.noindex/e.png"_qs), attribute, 7), QVariant(qint64(7))},
        {"outside the roots", listedItem(elsewhere.filePath(u"o.png"_qs), attribute, 7), QVariant(qint64(7))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.item) << c.what;
        ASSERT_FALSE(c.item->isIndexed()) << c.what;
        const int before = cache.reads.load();
        EXPECT_EQ(cache.valueForItem(c.item), c.value) << c.what;
        EXPECT_EQ(cache.reads.load(), before + 1) << c.what;
        EXPECT_EQ(cache.valueForItem(c.item), c.value) << c.what;
        EXPECT_EQ(cache.reads.load(), before + 1) << c.what << ": read again";
    }
}

// Many items read together (a listing's ordering) answer what each read alone would, read only
// those a single read would read, and leave the cache holding what single reads would have left.
TEST(ZBMDAttributeCacheTest, ItemsReadTogetherAnswerAndStoreAsReadAlone)
{
    ASSERT_TRUE(startDocuments());
    const QString attribute = u"kMDItemCacheTestTogether"_qs;
    const MDItemRef indexedWithout = makeFilesWithAttribute(attribute, 2);
    ASSERT_TRUE(indexedWithout);
    const auto indexed = [&](int i) {
        return MDIndex::shared().indexedItemForPath(homePath(u"Pictures/%1/f%2.png"_qs.arg(attribute).arg(i)));
    };
    CountingCache cache({attribute}, 0);
    cache.start();
    ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); }));
    ASSERT_TRUE(cache.isUpToDate());
    const MDItemRef forgotten = indexed(0);
    ASSERT_TRUE(forgotten);
    ASSERT_FALSE(ZBDocCache::mdItemInCache(forgotten)) << "only this test may read it again";
    cache.unCacheDataForItem(forgotten);

    QTemporaryDir elsewhere(QDir::tempPath() + u"/vosk-together-XXXXXX"_qs);
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char* what;
        MDItemRef item;
        QVariant value;
        bool read;
    };
    const Case cases[] = {
        {"a value from the query", indexed(1), QVariant(qint64(2)), false},
        {"indexed without a value", indexedWithout, QVariant(), false},
        {"outside the index with a value", listedItem(elsewhere.filePath(u"with.png"_qs), attribute, 7), QVariant(qint64(7)), true},
        {"outside the index without one", listedItem(elsewhere.filePath(u"without.png"_qs), attribute, std::nullopt), QVariant(), true},
        {"forgotten", forgotten, QVariant(qint64(1)), true},
        {"no item", nullptr, QVariant(), false},
    };
    std::vector<MDItemRef> items;
    int singleReads = 0;
    for (const Case& c : cases) {
        items.push_back(c.item);
        singleReads += c.read ? 1 : 0;
    }
    const int before = cache.reads.load();
    const std::vector<QVariant> values = cache.valuesForItems(items);
    ASSERT_EQ(values.size(), std::size(cases));
    EXPECT_EQ(cache.reads.load(), before + singleReads);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], cases[i].value) << cases[i].what;

    // What was read is kept, a missing value as well: no case is read again, alone or together.
    for (const Case& c : cases) {
        EXPECT_EQ(cache.valueForItemIfCached(c.item.get()), c.value) << c.what;
        EXPECT_EQ(cache.valueForItem(c.item), c.value) << c.what;
    }
    EXPECT_EQ(cache.valuesForItems(items), values);
    EXPECT_EQ(cache.reads.load(), before + singleReads) << "read again";
}

// Two listings of one folder outside the index ordered at once (each reading every item singly, a
// block at a time, with room made ahead for all), while some items change: each answer is a number
// its item held, and afterwards the cache holds no number older than a change, whichever listing
// stored last.
TEST(ZBMDAttributeCacheTest, ListingsReadTogetherWhileItemsChangeKeepNoOlderValue)
{
    ASSERT_TRUE(startDocuments());
    ChangingCache cache({u"kMDItemCacheTestListings"_qs}, 0);
    cache.start();
    ASSERT_TRUE(waitFor([&] { return cache.firstRunDone(); }));
    ASSERT_TRUE(cache.isUpToDate());

    constexpr qint64 kItems = 6000;
    constexpr qint64 kChange = 100000;   // a change adds this to an item's number
    std::vector<MDItemRef> items;
    for (qint64 i = 0; i < kItems; ++i) {
        items.push_back(std::make_shared<MDItem>(u"/elsewhere/listing"_qs, u"f%1.jpg"_qs.arg(i), MDFileStamp{}, MDItemValues()));
        cache.set(items.back(), i);
    }
    const auto listing = [&] {
        cache.makeRoomFor(items.size());
        for (size_t first = 0; first < items.size(); first += 256) {
            const std::vector<MDItemRef> block(items.begin() + qsizetype(first),
                                               items.begin() + qsizetype(std::min(items.size(), first + 256)));
            const std::vector<QVariant> values = cache.valuesForItems(block);
            for (size_t k = 0; k < block.size(); ++k)
                EXPECT_EQ(values[k].toLongLong() % kChange, qint64(first + k)) << "another item's number";
        }
    };
    std::atomic<int> listed{0};
    std::thread one([&] { listing(); ++listed; });
    std::thread two([&] { listing(); ++listed; });
    // Changes go on for as long as the listings read (a round at least).
    for (qint64 round = 1; round == 1 || (listed.load() < 2 && round < 1000); ++round) {
        for (qint64 i = round % 7; i < kItems; i += 7)
            cache.change(items[size_t(i)], i + round * kChange);
    }
    one.join();
    two.join();

    for (qint64 i = 0; i < kItems; ++i) {
        const MDItemRef& item = items[size_t(i)];
        const QVariant cached = cache.valueForItemIfCached(item.get());
        if (cached.isValid()) {
            ASSERT_EQ(cached.toLongLong(), cache.current(item)) << "item " << i << " kept a number older than its change";
        }
        EXPECT_EQ(cache.valueForItem(item).toLongLong(), cache.current(item)) << i;
    }
}
