#include "DocumentsFixture.h"

#include "changelog/ZBEngineMessage.h"
#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "documents/ZBDocFactSources.h"
#include "documents/ZBMDAttributeCache.h"
#include "images/ZBDocPalette.h"
#include "platform/mdindex/index/MDIndex.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

using namespace DocumentsTest;

TEST(ZBDocCacheTest, OneDocumentPerPathFromEightThreads)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        paths.append(dir.path() + QStringLiteral("/f%1.png").arg(i));
        makeImage(paths.last());
    }
    std::vector<std::vector<ZBDocRef>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (const QString& path : paths)
                seen[t].push_back(ZBDocCache::docAtPath(path));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < size_t(paths.size()); ++i) {
        ASSERT_TRUE(seen[0][i]) << i;
        for (int t = 1; t < 8; ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << "thread " << t << " path " << i;
        EXPECT_EQ(seen[0][i]->filePath(), paths.at(qsizetype(i)));
    }
}

TEST(ZBDocCacheTest, LookUpsThatGiveNoDocument)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + u"/missing.png"_qs;
    const QString present = dir.path() + u"/present.png"_qs;
    makeImage(present);
    const qsizetype before = ZBDocCache::count();
    EXPECT_EQ(ZBDocCache::docAtPath(u""_qs), nullptr) << "an empty path is not the root";
    EXPECT_EQ(ZBDocCache::docAtPath(missing), nullptr);
    EXPECT_EQ(ZBDocCache::docFromMDItem(nullptr), nullptr);
    EXPECT_EQ(ZBDocCache::count(), before);

    const QList<ZBDocRef> docs = ZBDocCache::docsAtPaths({missing, present, missing});
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.first()->filePath(), present);
}

// A batch look-up answers each item with its own registered document, more items than it looks
// ahead included, and makes none.
TEST(ZBDocCacheTest, ABatchLookUpFindsEachItemsRegisteredDocumentOnly)
{
    QTemporaryDir dir;
    std::vector<MDItemRef> items;
    std::vector<ZBDocRef> expected;
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.path() + QStringLiteral("/batch%1.png").arg(i);
        makeImage(path);
        items.push_back(MDIndex::shared().itemForPath(path));
        ASSERT_TRUE(items.back());
        expected.push_back(i % 3 == 0 ? nullptr : ZBDocCache::docFromMDItem(items.back()));
    }
    items.insert(items.begin() + 5, nullptr);
    expected.insert(expected.begin() + 5, nullptr);
    const qsizetype before = ZBDocCache::count();
    std::vector<ZBDocRef> found(items.size());
    ZBDocCache::docsFromMDItemsIfExistRetained(items.data(), items.size(), found.data());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(found[i], expected[i]) << i;
    EXPECT_EQ(ZBDocCache::count(), before);
}

TEST(ZBDocCacheTest, TwoItemsOfOnePathGiveOneDocumentAndAReplacedItemKeepsIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/twice.png"_qs;
    makeImage(path);
    // Outside the index each item of the path is made anew.
    const MDItemRef first = MDIndex::shared().itemForPath(path);
    const MDItemRef second = MDIndex::shared().itemForPath(path);
    ASSERT_NE(first, second);
    const ZBDocRef doc = ZBDocCache::docFromMDItem(first);
    EXPECT_EQ(ZBDocCache::docFromMDItem(second), doc);
    EXPECT_TRUE(ZBDocCache::mdItemInCache(first));
    EXPECT_FALSE(ZBDocCache::mdItemInCache(second)) << "only the first item is registered";
}

TEST(ZBDocTest, FactsOfFilesFoldersPackagesAndLinks)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/f.txt"_qs;
    makeFile(file, QByteArray(1234, 'x'));
    QDir().mkpath(dir.path() + u"/folder"_qs);
    QDir().mkpath(dir.path() + u"/Thing.app"_qs);
    ASSERT_TRUE(QFile::link(dir.path() + u"/folder"_qs, dir.path() + u"/link"_qs));

    const ZBDocRef doc = ZBDocCache::docAtPath(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->unixFileSize(), -1) << "never reads the status";
    EXPECT_EQ(doc->fileSize(), 1234.0) << "the first call reads the status";
    EXPECT_EQ(doc->unixFileSize(), 1234);
    EXPECT_TRUE(doc->isRegularFile());
    EXPECT_FALSE(doc->isDirectoryOrPackage());
    EXPECT_NEAR(doc->unixFileModificationDate(), double(QFileInfo(file).lastModified().toSecsSinceEpoch()), 1.0);

    struct Case {
        const char* name;
        double fileSize;
        bool directoryOrPackage;
        bool regular;
        bool package;
        bool alias;
    };
    const Case cases[] = {
        {"folder", kFakeFileSizeFolder, true, false, false, false},
        {"Thing.app", kFakeFileSizePackage, true, false, true, false},
        {"link", -2, false, false, false, true},   // a link to a folder
    };
    for (const Case& c : cases) {
        const ZBDocRef item = ZBDocCache::docAtPath(dir.path() + u'/' + QLatin1String(c.name));
        ASSERT_TRUE(item) << c.name;
        if (c.fileSize != -2) {
            EXPECT_EQ(item->fileSize(), c.fileSize) << c.name;
        }
        EXPECT_EQ(item->isDirectoryOrPackage(), c.directoryOrPackage) << c.name;
        EXPECT_EQ(item->isRegularFile(), c.regular) << c.name;
        EXPECT_EQ(item->isPackage(), c.package) << c.name;
        EXPECT_EQ(item->isAliasFile(), c.alias) << c.name;
    }
}

TEST(ZBDocTest, TrashFoldersFailTheExclusionTestByEitherPath)
{
    // Asked with the path a walk built, or with the document's own, the answer is the same and
    // kept; names that only begin like a trash folder's pass.
    QTemporaryDir dir;
    const struct {
        const char* relative;
        bool passes;
    } cases[] = {
        {"plain/a.jpg", true},        {".Trash-1000/files/b.jpg", false}, {"vol/.Trashes/501/c.jpg", false},
        {"home/.Trash/d.jpg", false}, {".Trashy/e.jpg", true},            {"x.Trash/f.jpg", true},
    };
    for (const auto& c : cases) {
        for (const bool walk : {true, false}) {
            const QString path = dir.path() + (walk ? u"/walk/"_qs : u"/own/"_qs) + QLatin1String(c.relative);
            makeFile(path, "x");
            const ZBDocRef doc = ZBDocCache::docAtPath(path);
            ASSERT_TRUE(doc) << c.relative;
            EXPECT_EQ(walk ? doc->passesExcludePathsAtPath(doc->filePath()) : doc->passesExcludePaths(), c.passes)
                << c.relative << (walk ? " by the walk's path" : " by its own");
            EXPECT_EQ(doc->passesExcludePaths(), c.passes) << c.relative << " kept";
        }
    }
}

// The last-used date is the file's access time, in seconds since 2001; a file that is gone has no
// reference and no date.
TEST(ZBDocTest, FileReferenceAndLastUsedDate)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/used.txt"_qs;
    makeFile(file, "x");
    const ZBDocRef doc = ZBDocCache::docAtPath(file);
    ASSERT_TRUE(doc);
    FSRef ref;
    EXPECT_TRUE(doc->getFSRef(&ref));
    EXPECT_EQ(FSRefToPath(ref), file);

    // Set last: making the document may read the file (its type by content), which moves the time.
    const struct timespec times[2] = {{1577836800, 0}, {UTIME_OMIT, UTIME_OMIT}};   // accessed 2020-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    double lastUsed = 0;
    ASSERT_TRUE(doc->realLastUsedDate(&lastUsed));
    EXPECT_EQ(lastUsed, 1577836800.0 - 978307200.0);

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(doc->getFSRef(&ref));
    EXPECT_FALSE(doc->realLastUsedDate(&lastUsed));
}

TEST(ZBDocTest, TypeAndPixelSizeComeFromTheItem)
{
    ASSERT_TRUE(startDocuments());
    // Documents are cached for the life of the process: a repeated run takes a file of its own, or
    // its document would still hold the size the run before read.
    const QString path = freshHomeFolder(u"Pictures/typed"_qs) + u"/photo.jpg"_qs;
    makeImage(path, QSize(40, 30));
    // Indexed once when created and again when written: wait for the written file's values.
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->valueForAttribute(u"kMDItemPixelWidth"_qs).isValid();
    }));
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->fileType(), u"public.jpeg"_qs);
    EXPECT_EQ(doc->utiTagName(), ZBTagName::tagNameForUTITag(u"public.jpeg"_qs)) << "interned";
    EXPECT_TRUE(doc->isImage());
    EXPECT_FALSE(doc->isMovie());
    EXPECT_EQ(doc->imageSizeIfCached(), QSizeF(0, 0));
    EXPECT_EQ(doc->imageSize(), QSizeF(40, 30));
}

TEST(ZBDocTest, FactsDropOnANewModificationTimeAndStayOnAnUnchangedEvent)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/touched.png"_qs;
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);

    doc->somethingMayHaveChanged();
    EXPECT_EQ(doc->invalidationCount(), 0u) << "never read: nothing to compare";

    ASSERT_GT(doc->fileSize(), 0);
    doc->somethingMayHaveChanged();
    EXPECT_EQ(doc->invalidationCount(), 0u) << "unchanged: facts kept";
    EXPECT_GT(doc->unixFileSize(), 0);

    touchBy(path, -100);
    doc->somethingMayHaveChanged();
    EXPECT_EQ(doc->invalidationCount(), 1u);
    EXPECT_EQ(doc->unixFileSize(), -1);
    EXPECT_EQ(doc->pathCacheIfCached(), nullptr);
    EXPECT_TRUE(loggedPaths(kEngineMessageDocFileChanged).contains(path));
    EXPECT_TRUE(loggedPaths(kEngineMessageDocMetaChanged).contains(path));
    EXPECT_EQ(doc->filePath(), path) << "the node is attached again on the next ask";
}

TEST(ZBDocTest, DroppingFactsWithoutANodeForgetsTheItemInEveryCache)
{
    ASSERT_TRUE(startDocuments());
    const QString path = homePath(u"Pictures/rated/r.png"_qs);
    makeImage(path);
    ASSERT_FALSE(Xelvar::setRating(4, path).has_value());
    // The index may have read the file before its rating: wait for the read with it, and for the
    // caches' first runs, whose results would otherwise land after the clearing below.
    ASSERT_TRUE(waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->valueForAttribute(u"kMDItemStarRating"_qs).toInt() == 4;
    }));
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([] { return ZBMDAttributeCache::allCachingDone(); }));
    ASSERT_TRUE(waitFor([&] { return doc->ratingFromCache() == 4.0f; }));
    // Each cache is read again on its own thread at once; what shows that the item was forgotten
    // is the marker stored for it.
    const auto markerCount = [&](ZBMDAttributeCache* cache) {
        std::lock_guard guard(cache->lock());
        const auto* entry = cache->values().find(doc->mdItem().get());
        return entry ? entry->version : quint64(0);
    };
    const auto caches = ZBDocCaches::attributeCaches();
    std::array<quint64, 3> before{};
    for (size_t i = 0; i < caches.size(); ++i)
        before[i] = markerCount(caches[i]);
    doc->clearCachedData(false);
    EXPECT_EQ(doc->pathCacheIfCached(), nullptr);
    for (size_t i = 0; i < caches.size(); ++i)
        EXPECT_GT(markerCount(caches[i]), before[i]) << caches[i]->attributeKeys().join(u' ').toStdString();
    EXPECT_EQ(doc->ratingFromCache(), 4.0f);

    const qsizetype logged = loggedPaths(kEngineMessageDocMetaChanged).count(path);
    doc->clearCachedData(false);   // no node now: only the facts go
    EXPECT_EQ(loggedPaths(kEngineMessageDocMetaChanged).count(path), logged);
}

TEST(ZBDocTest, SearchForText)
{
    ASSERT_TRUE(startDocuments());
    const QString tagged = homePath(u"Pictures/ABC/p.jpg"_qs);
    makeImage(tagged);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"Abba"_qs}, tagged).has_value());
    ASSERT_TRUE(waitUntilIndexed(tagged));
    const ZBDocRef doc = ZBDocCache::docAtPath(tagged);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(waitFor([&] { return !doc->tagNamesOfTypeUserEntered().isEmpty(); }));

    struct Case {
        const char* text;
        bool searchMeta;
        bool matches;
    };
    const Case cases[] = {
        {"", false, true},
        {"p.j", false, true},      // the name
        {"ab", false, false},      // name only
        {"ab", true, true},        // part of the tag Abba
        {"abba", true, true},      // the tag itself
        {"abc", true, true},       // the path, 3 bytes or more
        {"zqzq", true, false},
        {"c", true, false},        // one character: not in tags, too short for the path
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(doc->searchForText(text, c.searchMeta, text.toLower()), c.matches)
            << c.text << " meta " << c.searchMeta;
    }
}

TEST(ZBDocTest, ChildDirectoriesAreVisibleFoldersInListingOrder)
{
    QTemporaryDir dir;
    for (const char* sub : {"b", "a", ".hidden", "Some.app", "pkg.bundle"})
        QDir().mkpath(dir.path() + u'/' + QLatin1String(sub));
    makeImage(dir.path() + u"/file.png"_qs);
    const ZBDocRef folder = ZBDocCache::docAtPath(dir.path());
    ASSERT_TRUE(folder);
    QStringList folders = folder->childDirectories(false);
    folders.sort();
    EXPECT_EQ(folders, QStringList({dir.path() + u"/a"_qs, dir.path() + u"/b"_qs}));
    QStringList withPackages = folder->childDirectories(true);
    withPackages.sort();
    EXPECT_EQ(withPackages, QStringList({dir.path() + u"/a"_qs, dir.path() + u"/b"_qs, dir.path() + u"/pkg.bundle"_qs}));
    const ZBDocRef file = ZBDocCache::docAtPath(dir.path() + u"/file.png"_qs);
    EXPECT_TRUE(file->childDirectories(true).isEmpty());
}

namespace {

// The document of a new image in dir.
ZBDocRef docOfNewImage(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.path() + u'/' + name;
    makeImage(path);
    return ZBDocCache::docAtPath(path);
}

std::shared_ptr<const ZBDocPalette> stampedPalette(double modTime)
{
    const auto parsed = ZBDocPalette::initWithString(QString::fromLatin1(kPaletteLeadingString)
                                                     + ZBDocPalette::secondsSince2000ToTimeVersionStampString(modTime));
    return parsed ? std::make_shared<const ZBDocPalette>(*parsed) : nullptr;
}

// Holds the read of a stored palette until the test lets it go.
struct HeldPalettes : ZBDocPaletteSource {
    QString getXelvarPalleteInformationForPath(const QString&) override
    {
        reading.set_value();
        go.get_future().wait();
        return QString::fromLatin1(kPaletteLeadingString) + ZBDocPalette::secondsSince2000ToTimeVersionStampString(1);
    }
    QString setXelvarPalleteInformationForPath(const QString&) override { return {}; }
    std::promise<void> reading;
    std::promise<void> go;
};

} // namespace

TEST(ZBDocPaletteTest, APaletteSetWhileTheStoredOneIsReadIsKept)
{
    QTemporaryDir dir;
    const ZBDocRef doc = docOfNewImage(dir, u"held.png"_qs);
    ASSERT_TRUE(doc);
    HeldPalettes palettes;
    ZBDocFactSources::setPaletteSource(&palettes);
    std::thread loader([&] { doc->loadPalette(); });
    palettes.reading.get_future().wait();
    const auto newer = stampedPalette(2);
    ASSERT_TRUE(newer);
    doc->setPalette(newer);
    palettes.go.set_value();
    loader.join();
    ZBDocFactSources::setPaletteSource(nullptr);
    EXPECT_EQ(doc->paletteIfCached(), newer) << "the older stored palette replaced the one set meanwhile";
}

// Passes over many documents look at whether a palette is held without taking it; a drop of the
// facts must show, or the next caching pass would never load the palette again.
TEST(ZBDocPaletteTest, WhetherAPaletteIsHeldFollowsLoadSetAndDrop)
{
    QTemporaryDir dir;
    const ZBDocRef doc = docOfNewImage(dir, u"loaded.png"_qs);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->paletteSet());
    EXPECT_TRUE(doc->loadPalette());
    EXPECT_TRUE(doc->paletteSet());
    EXPECT_TRUE(doc->paletteIfCached());
    EXPECT_FALSE(doc->loadPalette()) << "held already";

    doc->clearCachedData(false);
    EXPECT_FALSE(doc->paletteSet());
    EXPECT_FALSE(doc->paletteIfCached());
    EXPECT_TRUE(doc->loadPalette()) << "loaded again after the drop";
    EXPECT_TRUE(doc->paletteSet());

    doc->setPalette(nullptr);
    EXPECT_FALSE(doc->paletteSet());
    doc->setPalette(stampedPalette(4));
    EXPECT_TRUE(doc->paletteSet());
}

// Under the thread sanitizer this shows the document's shared pointers (item, node, palette) are
// handed between threads soundly; in any build, that none is lost or torn.
TEST(ZBDocPaletteTest, LoadingSettingAndDroppingFromSeveralThreads)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/busy.png"_qs;
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    const MDItemRef item = doc->mdItem();
    const auto set = stampedPalette(3);
    ASSERT_TRUE(set);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                switch (t) {
                case 0: doc->setPalette(set); break;
                case 1: doc->clearCachedData(false); break;
                default:
                    if (!doc->palette())
                        faults.fetch_add(1);
                    if (doc->filePath() != path || doc->mdItem() != item)
                        faults.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_TRUE(doc->palette());
    EXPECT_EQ(doc->paletteSet(), doc->paletteIfCached() != nullptr);
    EXPECT_EQ(doc->filePath(), path);
}
