/*
 * Checks where a document's pixel size comes from: the values of a folder query, the file's own
 * header, or a size set before. The query test waits for the index to read its files, then hands
 * single result rows to the cache; the other tests work on files in a temporary directory without
 * that wait. The order of calls matters, because imageSize() works a size out and keeps it, while
 * imageSizeIfCached() and imageSizeSet() only look.
 */
#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocSizeFilter.h"
#include "documents/ZBImageSizeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQuery.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentsTest;

namespace {

const QStringList kSizeAttributes{u"kMDItemPixelWidth"_qs, u"kMDItemPixelHeight"_qs};

// The results of a query of the folder's files, with the pixel sizes among its values.
std::unique_ptr<MetadataQuery> queryOfFolder(const QString& folder)
{
    auto query = MetadataQuery::create(u"(kMDItemFSName == \"*\")"_qs, kSizeAttributes);
    query->setSearchScope({folder});
    EXPECT_TRUE(query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once));
    return query;
}

// Finds the row by path, so no test relies on the order of the results; -1 means the path has no
// row.
qsizetype resultIndex(const MetadataQuery& query, const QString& path)
{
    for (qsizetype i = 0; i < query.resultCount(); ++i) {
        if (query.resultAtIndex(i)->path() == path)
            return i;
    }
    return -1;
}

} // namespace

TEST(ZBImageSizeCacheTest, SizesComeFromTheQueryOnlyForDocumentsWithoutOne)
{
    ASSERT_TRUE(startDocuments());
    // The count of 3 awaited below holds only if no other file lies in the folder.
    const QString folder = freshHomeFolder(u"Pictures/sizes"_qs);
    const QString wide = folder + u"/wide.png"_qs;
    const QString known = folder + u"/known.png"_qs;
    const QString text = folder + u"/notes.txt"_qs;
    makeImage(wide, QSize(64, 16));
    makeImage(known, QSize(20, 20));
    makeFile(text, "no pixels");
    for (const QString& path : {wide, known}) {
        // An item can be indexed before its values are read, so the wait is for a valid width. The
        // text file has none and is only awaited as indexed.
        ASSERT_TRUE(waitFor([&] {
            const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
            return item && item->valueForAttribute(u"kMDItemPixelWidth"_qs).isValid();
        }));
    }
    ASSERT_TRUE(waitUntilIndexed(text));
    // A lookup by path sees an item before queries do, until its batch is published.
    std::unique_ptr<MetadataQuery> query;
    ASSERT_TRUE(waitFor([&] {
        // Each try runs a new query, and the one that found all three files stays in use below.
        query = queryOfFolder(folder);
        return query->resultCount() == 3;
    }));
    ZBImageSizeCache cache;

    const ZBDocRef wideDoc = ZBDocCache::docAtPath(wide);
    cache.setValueForDoc(*wideDoc, *query, resultIndex(*query, wide));
    EXPECT_EQ(wideDoc->imageSizeIfCached(), QSizeF(64, 16)) << "taken from the query, no item asked";

    const ZBDocRef knownDoc = ZBDocCache::docAtPath(known);
    // 7 x 9 differs from the file's real 20 x 20, so the result shows which of the two won.
    knownDoc->setImageSize(7, 9);
    cache.setValueForDoc(*knownDoc, *query, resultIndex(*query, known));
    EXPECT_EQ(knownDoc->imageSizeIfCached(), QSizeF(7, 9)) << "a known size is kept";

    const ZBDocRef textDoc = ZBDocCache::docAtPath(text);
    cache.setValueForDoc(*textDoc, *query, resultIndex(*query, text));
    // Must come before imageSize(), which marks the size as set even when it is 0 x 0.
    EXPECT_FALSE(textDoc->imageSizeSet()) << "a result without a size leaves it unknown";
    EXPECT_EQ(textDoc->imageSize(), QSizeF(0, 0)) << "then the document reads it: none, so 0 x 0";
    EXPECT_TRUE(textDoc->imageSizeSet());
}

// An item the index holds no size for (a type it does not read, values not read yet): the
// document reads the file's header instead.
TEST(ZBImageSizeCacheTest, TheHeaderStandsInWhenTheIndexHasNoSize)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/header.png"_qs;
    makeImage(path, QSize(33, 12));
    const QFileInfo info(path);
    // Made by hand with no values, so the size can only come from the file.
    const auto item = std::make_shared<MDItem>(info.path(), info.fileName(), MDFileStamp{}, MDItemValues{});
    const ZBDocRef doc = ZBDocCache::docFromMDItem(item);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->imageSize(), QSizeF(33, 12));

    const QString broken = dir.path() + u"/broken.png"_qs;
    makeFile(broken, "not a picture");
    const QFileInfo brokenInfo(broken);
    const auto brokenItem =
        std::make_shared<MDItem>(brokenInfo.path(), brokenInfo.fileName(), MDFileStamp{}, MDItemValues{});
    EXPECT_EQ(ZBDocCache::docFromMDItem(brokenItem)->imageSize(), QSizeF(0, 0));

    // Sizes are as displayed, as the index gives them: a photo stored on its side stands up.
    const QString turned = dir.path() + u"/turned.jpg"_qs;
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::darkBlue);
    QImageWriter writer(turned, "jpeg");
    // The JPEG keeps its pixels 40 x 20 and records the quarter turn as metadata; applying it
    // swaps the sides to 20 x 40.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    const QFileInfo turnedInfo(turned);
    const auto turnedItem =
        std::make_shared<MDItem>(turnedInfo.path(), turnedInfo.fileName(), MDFileStamp{}, MDItemValues{});
    EXPECT_EQ(ZBDocCache::docFromMDItem(turnedItem)->imageSize(), QSizeF(20, 40));
}

// A document passes a size filter by its pixel size, worked out when needed; the facet counts only
// sizes already known and never makes a document read one.
TEST(ZBImageSizeCacheTest, SizeFiltersOverDocuments)
{
    QTemporaryDir dir;
    const QString square = dir.path() + u"/square.png"_qs;
    const QString tall = dir.path() + u"/tall.png"_qs;
    makeImage(square, QSize(600, 600));   // 0.36 megapixels
    makeImage(tall, QSize(300, 600));
    // The square fits both ranges: 0.36 lies within 0.3 to 3.0, and its ratio 1.0 within 0.9 to
    // 1.15. The tall image has 0.18 megapixels and a ratio of 0.5.
    const std::vector<sizeFilterStruct> mediumSquare =
        MallocSizeFiltersCArray(ZBSizeFilter::sizeFiltersFromArray({u"s0.3t3.0"_qs, u"a0.9t1.15"_qs}));

    const ZBDocRef squareDoc = ZBDocCache::docAtPath(square);
    const ZBDocRef tallDoc = ZBDocCache::docAtPath(tall);
    ASSERT_TRUE(squareDoc && tallDoc);
    std::vector<sizeFilterStruct> facet = MallocSizeFiltersCArray(ZBSizeFilter::defaultSizeFilters());
    ZBSizeFilter_AddDoc(facet, *squareDoc);
    EXPECT_FALSE(squareDoc->imageSizeSet()) << "the facet read a size";
    for (const sizeFilterStruct& record : facet)
        EXPECT_EQ(record.count, 0);

    // This call works out the square's size and leaves it set, so the facet can count the document
    // afterwards. Moved above the first ZBSizeFilter_AddDoc, it would break the checks for an
    // unknown size.
    EXPECT_TRUE(ZBSizeFilter_DocPasses(mediumSquare, *squareDoc));
    EXPECT_FALSE(ZBSizeFilter_DocPasses(mediumSquare, *tallDoc));
    EXPECT_TRUE(ZBSizeFilter_DocPasses({}, *tallDoc));
    ZBSizeFilter_AddDoc(facet, *squareDoc);
    // The positions 2 and 8 follow the order of defaultSizeFilters(). Each count is 1 after two
    // calls, since the first found no size.
    EXPECT_EQ(facet[2].count, 1) << "medium";
    EXPECT_EQ(facet[8].count, 1) << "square";
}
