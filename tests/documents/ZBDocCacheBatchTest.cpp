#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "platform/mdindex/index/MDIndex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace DocumentsTest;

namespace {

// Items outside the index: each call makes a new item, so two of them can stand for one path.
MDItemRef itemOf(const QString& path)
{
    MDItemRef item = MDIndex::shared().itemForPath(path);
    EXPECT_TRUE(item) << path.toStdString();
    return item;
}

std::vector<ZBDocRef> inOneBatch(const std::vector<MDItemRef>& items)
{
    std::vector<ZBDocRef> docs(items.size());
    ZBDocCache::docsFromMDItemsRetained(items.data(), items.size(), docs.data());
    return docs;
}

} // namespace

// A batch answers each item with the document docFromMDItem gives it, whatever the item's path
// already had: every kind of item in one batch, in folders that alternate, and documents made
// in it carry the facts of their own files as singly made ones do.
TEST(ZBDocCacheBatchTest, EachItemGetsTheDocumentASingleLookUpGives)
{
    QTemporaryDir dir;
    const QString batch = dir.path() + u"/batch"_qs;
    const QString single = dir.path() + u"/single"_qs;
    for (const QString& folder : {batch, single}) {
        makeImage(folder + u"/wide.png"_qs, QSize(12, 4));
        makeImage(folder + u"/tall.jpg"_qs, QSize(3, 9));
        makeFile(folder + u"/notes.txt"_qs, "not an image");
        makeImage(folder + u"/made.png"_qs);
        makeImage(folder + u"/byPath.png"_qs);
        makeImage(folder + u"/twice.png"_qs);
    }
    makeImage(dir.path() + u"/elsewhere/wide.png"_qs, QSize(12, 4));

    // Documents that exist before the batch: one of the item itself, one of the path only.
    const MDItemRef madeItem = itemOf(batch + u"/made.png"_qs);
    const ZBDocRef made = ZBDocCache::docFromMDItem(madeItem);
    const ZBDocRef byPath = ZBDocCache::docAtPath(batch + u"/byPath.png"_qs);
    ASSERT_TRUE(made && byPath);

    const struct {
        const char* what;
        MDItemRef item;
        // The document expected: null means a new one, of the item's own path.
        ZBDocRef expected;
        bool registered;
    } cases[] = {
        {"a new item", itemOf(batch + u"/wide.png"_qs), nullptr, true},
        {"a new item of another folder", itemOf(dir.path() + u"/elsewhere/wide.png"_qs), nullptr, true},
        {"a new item back in the first folder", itemOf(batch + u"/tall.jpg"_qs), nullptr, true},
        {"no item", nullptr, nullptr, false},
        {"a file that is no image", itemOf(batch + u"/notes.txt"_qs), nullptr, true},
        {"an item with a document", madeItem, made, true},
        {"another item of a path with a document", itemOf(batch + u"/byPath.png"_qs), byPath, false},
        {"the first item of a path", itemOf(batch + u"/twice.png"_qs), nullptr, true},
        {"the second item of that path", itemOf(batch + u"/twice.png"_qs), nullptr, false},
    };
    std::vector<MDItemRef> items;
    for (const auto& c : cases)
        items.push_back(c.item);
    const std::vector<ZBDocRef> docs = inOneBatch(items);

    for (size_t i = 0; i < items.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        if (!c.item) {
            EXPECT_EQ(docs[i], nullptr);
            continue;
        }
        ASSERT_TRUE(docs[i]);
        if (c.expected) {
            EXPECT_EQ(docs[i], c.expected);
        }
        EXPECT_EQ(docs[i]->filePath(), c.item->path());
        EXPECT_EQ(ZBDocCache::mdItemInCache(c.item), c.registered);
        EXPECT_EQ(ZBDocCache::docFromMDItem(c.item), docs[i]) << "a single look-up afterwards agrees";
    }
    EXPECT_EQ(docs[7], docs[8]) << "one document per path";

    // The twin of each file, made singly, has the same facts.
    for (const char* name : {"/wide.png", "/tall.jpg", "/notes.txt", "/twice.png"}) {
        SCOPED_TRACE(name);
        const ZBDocRef fromBatch = ZBDocCache::docAtPath(batch + QLatin1String(name));
        const ZBDocRef twin = ZBDocCache::docAtPath(single + QLatin1String(name));
        ASSERT_TRUE(fromBatch && twin);
        ASSERT_NE(fromBatch, twin);
        EXPECT_EQ(fromBatch->fileType(), twin->fileType());
        EXPECT_EQ(fromBatch->imageSize(), twin->imageSize());
        EXPECT_EQ(fromBatch->isImage(), twin->isImage());
        EXPECT_EQ(fromBatch->unixFileSize(), twin->unixFileSize());
    }
}

// Threads that make the documents of the same new items at once, in batches in orders of their
// own and singly, all get one document per item, and the registry gains one entry per item.
TEST(ZBDocCacheBatchTest, OneDocumentPerItemFromThreadsAtOnce)
{
    QTemporaryDir dir;
    std::vector<MDItemRef> items;
    for (int i = 0; i < 300; ++i) {
        const QString path = dir.path() + QStringLiteral("/f%1/i%2.png").arg(i % 7).arg(i);
        makeFile(path, "x");
        items.push_back(itemOf(path));
    }
    const qsizetype before = ZBDocCache::count();
    constexpr int kThreads = 6;
    std::vector<std::vector<ZBDocRef>> seen(kThreads, std::vector<ZBDocRef>(items.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
            if (t == 0) {
                for (size_t i : order)
                    seen[0][i] = ZBDocCache::docFromMDItem(items[i]);
                return;
            }
            // Batches of a few items each, so the threads' batches interleave.
            for (size_t from = 0; from < order.size(); from += 16) {
                std::vector<MDItemRef> part;
                for (size_t k = from; k < std::min(order.size(), from + 16); ++k)
                    part.push_back(items[order[k]]);
                const std::vector<ZBDocRef> docs = inOneBatch(part);
                for (size_t k = 0; k < docs.size(); ++k)
                    seen[t][order[from + k]] = docs[k];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(seen[0][i]) << i;
        EXPECT_EQ(seen[0][i]->filePath(), items[i]->path());
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << "thread " << t << " item " << i;
    }
    EXPECT_EQ(ZBDocCache::count(), before + qsizetype(items.size()));
}
