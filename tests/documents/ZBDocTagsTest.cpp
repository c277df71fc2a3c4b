#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "documents/ZBDocFactSources.h"
#include "changelog/ZBEngineMessage.h"
#include "documents/ZBMDAttributeCache.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/notifications/NotificationCenter.h"
#include "xelvar/Xelvar.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace DocumentsTest;

namespace {

// A palette layer whose stored palettes never match the file.
struct StalePalettes : ZBDocPaletteSource {
    QString getXelvarPalleteInformationForPath(const QString&) override { return u"xs.1.2.t1b"_qs; }
    QString setXelvarPalleteInformationForPath(const QString&) override
    {
        ++computed;
        return {};
    }
    std::atomic<int> computed{0};
};

qint64 ctimeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

} // namespace

TEST(ZBDocTagsTest, UntaggedAndTaggedDocuments)
{
    ASSERT_TRUE(startDocuments());
    const QString plain = homePath(u"Pictures/tags/plain.png"_qs);
    const QString tagged = homePath(u"Pictures/tags/tagged.png"_qs);
    makeImage(plain);
    makeImage(tagged);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"beach"_qs, u"big dog"_qs}, tagged).has_value());
    ASSERT_TRUE(waitUntilIndexed(plain));
    ASSERT_TRUE(waitUntilIndexed(tagged));

    const ZBDocRef none = ZBDocCache::docAtPath(plain);
    EXPECT_TRUE(none->tagNamesOfTypeUserEntered().isEmpty());
    EXPECT_EQ(none->tagsOfTypeUserEnteredAsString(), u""_qs);
    EXPECT_FALSE(none->hasUserEnteredTag(ZBTagName::tagNameForUserEnteredTag(u"beach"_qs)));

    const ZBDocRef doc = ZBDocCache::docAtPath(tagged);
    ASSERT_TRUE(waitFor([&] { return doc->tagNamesOfTypeUserEntered().size() == 2; }));
    EXPECT_EQ(doc->tagsOfTypeUserEnteredAsString(), u"beach \"big dog\""_qs);
    EXPECT_TRUE(doc->hasUserEnteredTag(ZBTagName::tagNameForUserEnteredTag(u"Beach"_qs)));
    EXPECT_EQ(doc->tagNamesOfTypeUserEntered().first(), ZBTagName::tagNameForUserEnteredTag(u"beach"_qs));
}

TEST(ZBDocTagsTest, ATagWrittenThroughTheTagStoreIsSeenAndSettles)
{
    ASSERT_TRUE(startDocuments());
    const QString path = freshHomeFolder(u"Pictures/live"_qs) + u"/t.png"_qs;
    makeImage(path);
    ASSERT_TRUE(waitUntilIndexed(path));
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    EXPECT_TRUE(doc->tagNamesOfTypeUserEntered().isEmpty());
    doc->fileSize();   // facts known, so a change is noticed

    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"sunset"_qs}, path).has_value());
    const ZBTagNameRef sunset = ZBTagName::tagNameForUserEnteredTag(u"sunset"_qs);
    EXPECT_TRUE(waitFor([&] { return doc->hasUserEnteredTag(sunset); }, std::chrono::seconds(10)));

    // The write moved the file's ctime; the index re-reads the file and the caches tell the
    // document. Those invalidations must write nothing to the file, or each would come back as
    // another change: even with a palette that no longer matches the file, the palette is only
    // dropped, not computed and written again under the document's lock.
    StalePalettes palettes;
    ZBDocFactSources::setPaletteSource(&palettes);
    const qint64 ctime = ctimeOf(path);
    ASSERT_TRUE(waitFor([&] { return MDIndex::shared().indexedItemForPath(path)->stamp().ctime == ctime; }));
    const quint64 before = doc->invalidationCount();
    doc->palette();
    for (int i = 0; i < 3; ++i)
        doc->clearCachedData(false);
    EXPECT_GE(doc->invalidationCount(), before + 3);
    EXPECT_EQ(palettes.computed.load(), 0);
    EXPECT_EQ(ctimeOf(path), ctime) << "an invalidation wrote to the file";

    // The index's own re-read of the file may still reach the document and drop the palette
    // before an invalidation above sees it: load it again until one does.
    EXPECT_TRUE(waitFor([&] {
        doc->palette();
        doc->clearCachedData(false);
        return loggedPaths(kEngineMessageDocFileChanged).contains(path);
    })) << "a stale palette counts as a change";
    ZBDocFactSources::setPaletteSource(nullptr);
    EXPECT_EQ(palettes.computed.load(), 0);
}

TEST(ZBDocTagsTest, AFileOutsideTheIndexReadsItsTagsFromTheFile)
{
    ASSERT_TRUE(startDocuments());
    QTemporaryDir outside;   // below /tmp, not below the home folder the index covers
    const QString path = outside.path() + u"/o.png"_qs;
    makeImage(path);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"elsewhere"_qs}, path).has_value());
    const ZBDocRef doc = ZBDocCache::docAtPath(path);   // the first document starts the caches
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    ASSERT_TRUE(sUserTags->isUpToDate()) << "absence of an indexed item would be trusted";
    EXPECT_TRUE(doc->hasUserEnteredTag(ZBTagName::tagNameForUserEnteredTag(u"elsewhere"_qs)));
}

// An untagged file outside the index is read from the file (the tag store also searches its
// backups, one file a month): once, not on every ask, until a change drops what was read.
TEST(ZBDocTagsTest, AnUntaggedFileOutsideTheIndexIsReadOnceUntilItChanges)
{
    ASSERT_TRUE(startDocuments());
    QTemporaryDir outside;
    const QString path = outside.path() + u"/plain.png"_qs;
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    const auto lookUp = [&] {
        std::lock_guard guard(sUserTags->lock());
        const QVariant* value = nullptr;
        return sUserTags->lookUp_NoLock(doc->mdItemAddress(), &value);
    };
    ASSERT_EQ(lookUp(), ZBMDAttributeCache::Lookup::NeedsRead);
    EXPECT_TRUE(doc->tagNamesOfTypeUserEntered().isEmpty());
    EXPECT_EQ(lookUp(), ZBMDAttributeCache::Lookup::None) << "the empty read was not remembered";

    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"later"_qs}, path).has_value());
    doc->clearCachedData(true);
    EXPECT_TRUE(waitFor([&] { return doc->hasUserEnteredTag(ZBTagName::tagNameForUserEnteredTag(u"later"_qs)); }));
}

TEST(ZBDocTagsTest, AListedFileOutsideTheIndexReadsItsContentsOnlyWhenAsked)
{
    ASSERT_TRUE(startDocuments());
    QTemporaryDir outside;
    const QString path = outside.path() + u"/listed.jpg"_qs;
    makeImage(path, QSize(40, 30));
    writeKeywords(path, {u"harbour"_qs});
    const ZBDocRef doc = ZBDocCache::docAtPathRetained(path, MDExtractor::Contents::Skipped);
    ASSERT_TRUE(doc);
    // What a listing shows is there; nothing inside the file was read to make it.
    EXPECT_EQ(doc->fileType(), u"public.jpeg"_qs);
    EXPECT_FALSE(doc->mdItem()->valueForAttribute(u"kMDItemPixelWidth"_qs).isValid());
    EXPECT_FALSE(doc->mdItem()->valueForAttribute(u"kMDItemKeywords"_qs).isValid());
    // Asked for, the pixel size and the keywords come from the file.
    EXPECT_EQ(doc->imageSize(), QSizeF(40, 30));
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone() && sMDItemKeywords->isUpToDate(); }));
    EXPECT_EQ(doc->tagNamesOfTypeReadOnlyAsArrayofStrings(), QStringList{u"harbour"_qs});
}

// A reader told that the tags left the caches rebuilds its tag and rating counts at once: by then
// the rating must be gone as well, or the old one is counted again and kept.
TEST(ZBDocTagsTest, ForgettingTagsPostsTheCacheChangeOnceTheRatingIsGoneToo)
{
    ASSERT_TRUE(startDocuments());
    QTemporaryDir dir;
    makeImage(dir.path() + u"/x.png"_qs);
    const ZBDocRef doc = ZBDocCache::docAtPath(dir.path() + u"/x.png"_qs);
    ASSERT_TRUE(doc);
    const MDItemRef item = doc->mdItem();
    ASSERT_TRUE(item);
    // Each forgetting stores a marker of a new version; a read afterwards keeps that version.
    const auto ratingVersion = [&] {
        std::lock_guard guard(sRatings->lock());
        const auto* entry = sRatings->values().find(item.get());
        return entry ? entry->version : quint64(0);
    };
    const quint64 before = ratingVersion();
    // Only the posts of this thread's invalidation count: the index may still be telling other
    // documents of earlier tests' changes on its own threads.
    std::vector<quint64> seen;
    const std::thread::id self = std::this_thread::get_id();
    const int token = NotificationCenter::defaultCenter().addObserver(u"tagsAttributeCacheChanged_Server"_qs, {},
                                                                      [&](const auto&) {
                                                                          if (std::this_thread::get_id() == self)
                                                                              seen.push_back(ratingVersion());
                                                                      });
    doc->clearCachedData(false);
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(seen.size(), 2u) << "the keyword and the user-tag caches";
    for (const quint64 version : seen)
        EXPECT_GT(version, before) << "the rating was still cached when a reader was told";
}

// The result sorter reads only cached tags. A document's facts are dropped whenever its file or
// index item changes (an attribute write of our own does it several times over), and its tags
// must be cached again without anyone asking, or the sorter counts them as none from then on.
TEST(ZBDocTagsTest, DroppedTagsAreCachedAgainForReadersOfCachedTagsOnly)
{
    ASSERT_TRUE(startDocuments());
    const QString path = homePath(u"Pictures/refill/t.png"_qs);
    makeImage(path);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"beach"_qs, u"sun"_qs}, path).has_value());
    ASSERT_TRUE(waitUntilIndexed(path));
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    ASSERT_TRUE(waitFor([&] { return doc->tagNamesOfTypeUserEntered().size() == 2; }));

    const auto cachedCount = [&] {
        std::lock_guard guard(sUserTags->lock());
        return doc->tagNamesOfTypeUserEnteredIfCached_NoLock().size();
    };
    for (int i = 0; i < 3; ++i) {
        doc->clearCachedData(false);
        EXPECT_TRUE(waitFor([&] { return cachedCount() == 2; })) << "after drop " << i;
    }
}

// A document made for a file before the index read it (here, while its folder is left out of the
// index) holds an item no query reports. Once the index reads the file the document takes the
// index's item, and the file's tags reach it through the caches from then on.
TEST(ZBDocTagsTest, ADocumentMadeBeforeTheIndexReadItsFileTakesTheIndexedItem)
{
    ASSERT_TRUE(startDocuments());
    MDIndex& index = MDIndex::shared();
    const QString folder = freshHomeFolder(u"Pictures/early"_qs);
    const QString path = folder + u"/e.png"_qs;
    const QStringList exclusions = index.exclusions();
    index.setExclusions(exclusions + QStringList{folder});
    index.flush();
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc && doc->mdItem());
    EXPECT_FALSE(doc->mdItem()->isIndexed());
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    EXPECT_TRUE(doc->tagNamesOfTypeUserEntered().isEmpty()) << "read from the file: none yet";
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"early"_qs}, path).has_value());

    index.setExclusions(exclusions);
    ASSERT_TRUE(waitUntilIndexed(path));
    EXPECT_TRUE(waitFor([&] { return doc->mdItem() == index.indexedItemForPath(path); }));
    EXPECT_TRUE(waitFor([&] { return doc->hasUserEnteredTag(ZBTagName::tagNameForUserEnteredTag(u"early"_qs)); }));
}
