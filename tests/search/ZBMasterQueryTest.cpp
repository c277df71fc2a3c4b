#include "documents/DocumentIndex.h"
#include "documents/ZBDocCache.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/mdindex/index/MDIndex.h"
#include "search/ZBMasterQuery.h"
#include "support/SpawnedChild.h"
#include "support/TestSupport.h"
#include "support/WiredLibraries.h"
#include "xelvar/Xelvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <limits>

namespace {

const QString kAllImages = uR"((kMDItemContentTypeTree == "public.image") && (kMDItemSupportFileType != MDSystemFile))"_qs;

// The index and the master query live as long as the process: a repeated run of a test
// (--gtest_repeat) makes its files in a folder of its own, away from those the run before left.
int gRound = 1;

QString home(const QString& relative)
{
    const QString round = gRound == 1 ? QString() : u"Round"_qs + QString::number(gRound) + u'/';
    return VoskTest::homeFolder() + u'/' + round + relative;
}

void writeImage(const QString& path, const char* format)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

bool waitUntil(const std::function<bool()>& pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList inThisTestsFolders(const QStringList& paths)
{
    QStringList mine;
    for (const QString& path : paths) {
        if (path.startsWith(home(u"Documents/"_qs)) || path.startsWith(home(u"Pictures/"_qs)))
            mine.append(path);
    }
    return mine;
}

} // namespace

TEST(ZBMasterQueryTest, AllImagesOfTheHomeLiveAndAsDocuments)
{
    static int rounds = 0;
    gRound = ++rounds;
    const auto firstRound = qScopeGuard([] { gRound = 1; });
    writeImage(home(u"Pictures/a.jpg"_qs), "JPEG");
    writeImage(home(u"Pictures/b.png"_qs), "PNG");
    writeImage(home(u"Documents/tagged.png"_qs), "PNG");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{u"red"_qs}, home(u"Documents/tagged.png"_qs)).has_value());
    QFile text(home(u"Documents/notes.txt"_qs));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();

    FileSystemEventStream::defaultFileSystemEventStream()->setLatency(0.05);
    WiredLibraries::wireIndex();
    WiredLibraries::wireMasterQuery();
    ASSERT_TRUE(DocumentIndex::start());
    // Another test may have started the index before these files were made: the first pass
    // reports what the index holds.
    for (const QString& path : {home(u"Documents/tagged.png"_qs), home(u"Documents/notes.txt"_qs)})
        ASSERT_TRUE(waitUntil([&] { return MDIndex::shared().indexedItemForPath(path) != nullptr; })) << path.toStdString();
    // The master is set up once per process: a repeated run finds it past its first pass.
    const bool setsUpTheMaster = ZBMasterQuery::instance() == nullptr;
    ZBMasterQuery::setupMasterQuery(kAllImages);
    ZBMasterQuery::setupMasterQuery(u"(kMDItemFSName == \"*\")"_qs);
    ZBMasterQuery* master = ZBMasterQuery::instance();
    ASSERT_TRUE(master);
    EXPECT_EQ(master->queryText(), kAllImages) << "a second set-up changes nothing";
    ASSERT_TRUE(ZBMasterQuery::masterQueryWhenReady());
    EXPECT_TRUE(master->ready());

    // Other tests' images live in folders of their own.
    const QStringList images{home(u"Documents/tagged.png"_qs), home(u"Pictures/a.jpg"_qs), home(u"Pictures/b.png"_qs)};
    if (setsUpTheMaster) {
        EXPECT_EQ(sorted(inThisTestsFolders(master->resultPaths())), images);
        for (const QString& path : images) {
            const ZBDocRef doc = ZBDocCache::docFromMDItemIfExistsRetained(MDIndex::shared().indexedItemForPath(path));
            ASSERT_TRUE(doc) << "the first pass made the document of " << path.toStdString();
            EXPECT_EQ(doc->filePath(), path);
        }
    } else {
        EXPECT_TRUE(waitUntil([&] { return sorted(inThisTestsFolders(master->resultPaths())) == images; }))
            << "images made after the first pass come live";
    }

    const auto updatesBefore = master->updatedItemCount();
    const QString copied = home(u"Pictures/copied.png"_qs);
    ASSERT_TRUE(QFile::copy(home(u"Pictures/b.png"_qs), copied));
    EXPECT_TRUE(waitUntil([&] { return master->resultPaths().contains(copied); }));
    ASSERT_TRUE(QFile::remove(home(u"Pictures/a.jpg"_qs)));
    EXPECT_TRUE(waitUntil([&] { return !master->resultPaths().contains(home(u"Pictures/a.jpg"_qs)); }));
    EXPECT_GE(master->updatedItemCount() - updatesBefore, 2u);
}

// The master is set up once per process, so this runs in a process that never had one.
TEST(ZBMasterQueryChild, DISABLED_WithoutAMasterNothingWaits)
{
    ZBMasterQuery::setupMasterQuery(u""_qs);
    EXPECT_EQ(ZBMasterQuery::instance(), nullptr);
    EXPECT_EQ(ZBMasterQuery::masterQuery(), nullptr);
    EXPECT_EQ(ZBMasterQuery::masterQueryWhenReady(), nullptr);
}

TEST(ZBMasterQueryTest, WithoutAMasterNothingWaits)
{
    expectChildTestPasses(u"ZBMasterQueryChild.DISABLED_WithoutAMasterNothingWaits"_qs);
}

TEST(ZBMasterQueryTest, WaitingForAFirstPassThatNeverEndsGivesUpWhenTerminating)
{
    QTemporaryDir dir;
    MDIndex::Options options;
    options.roots = {dir.path() + u"/root"_qs};
    options.storeFolder = dir.path() + u"/store"_qs;
    MDIndex neverStarted(options);   // its queries wait for a first crawl that never comes
    std::atomic<bool> terminating{false};
    ZBMasterQuery master(kAllImages, &neverStarted, [&] { return terminating.load(); });
    auto waiter = std::async(std::launch::async, [&] { return master.queryWhenReady(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    terminating.store(true);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), nullptr);
    EXPECT_FALSE(master.ready());
}

// The first pass makes the document of every result, several threads a part each, and a program
// that begins terminating during the pass ends it early: the master then never becomes ready.
TEST(ZBMasterQueryTest, TheFirstPassMakesEveryResultsDocumentUnlessTerminating)
{
    constexpr int kImages = 1500;   // several parts for the threads to share
    const struct {
        const char* what;
        int answersBeforeTerminating;   // how often terminating answers no
        bool completes;
    } cases[] = {
        {"runs to its end", std::numeric_limits<int>::max(), true},
        // Once at the pass's start, once for its first part.
        {"terminating during the pass", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString first = dir.path() + u"/root/first.png"_qs;
        writeImage(first, "PNG");
        for (int i = 1; i < kImages; ++i) {
            const QString copy = dir.path() + QStringLiteral("/root/f%1/i%2.png").arg(i % 9).arg(i);
            QDir().mkpath(QFileInfo(copy).path());
            ASSERT_TRUE(QFile::copy(first, copy));
        }
        MDIndex::Options options;
        options.roots = {dir.path() + u"/root"_qs};
        options.storeFolder = dir.path() + u"/store"_qs;
        MDIndex index(options);
        index.start();
        ASSERT_TRUE(index.waitUntilReady(std::chrono::seconds(60)));
        std::atomic<int> asked{0};
        ZBMasterQuery master(kAllImages, &index, [&] { return asked.fetch_add(1) >= c.answersBeforeTerminating; });

        if (c.completes) {
            ASSERT_TRUE(master.queryWhenReady());
        } else {
            ASSERT_TRUE(waitUntil([&] { return asked.load() > c.answersBeforeTerminating; }));
            // Runs on the master's thread once the pass has returned.
            master.resultPaths();
            EXPECT_FALSE(master.ready());
        }
        const QStringList paths = master.resultPaths();
        ASSERT_EQ(paths.size(), kImages);
        int made = 0;
        for (const QString& path : paths) {
            const ZBDocRef doc = ZBDocCache::docFromMDItemIfExistsRetained(index.indexedItemForPath(path));
            if (!doc)
                continue;
            ++made;
            EXPECT_EQ(doc->filePath(), path);
        }
        if (c.completes)
            EXPECT_EQ(made, kImages);
        else
            EXPECT_LT(made, kImages);
    }
}
