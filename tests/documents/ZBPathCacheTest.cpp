#include "DocumentsFixture.h"

#include "changelog/ZBEngineMessage.h"
#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBPathCache.h"
#include "documents/ZBPathCacheExcludeSet.h"
#include "documents/ZBPathCacheWatches.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/fswatch/InotifyWatcher.h"
#include "support/TestSupport.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/fsevents/FileSystemEventFlags.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

using namespace DocumentsTest;

namespace {

struct TreeCase {
    const char* path;
    const char* expected;   // path() of the node
};

} // namespace

TEST(ZBPathCacheTest, AddPathGivesOneNodePerPathAndRebuildsIt)
{
    const ZBPathCacheRef root = ZBPathCache::root();
    EXPECT_EQ(ZBPathCache::addPath(u"/"_qs), root);
    EXPECT_EQ(ZBPathCache::addPath(u""_qs), root);
    EXPECT_EQ(root->path(), u"/"_qs);

    const TreeCase cases[] = {
        {"/Users", "/Users"},
        {"/Users/x/Pictures/a b.jpg", "/Users/x/Pictures/a b.jpg"},
        {"/Users//x/", "/Users/x"},
        {"/tmp/caf\xc3\xa9/\xe6\x97\xa5.png", "/tmp/caf\xc3\xa9/\xe6\x97\xa5.png"},
    };
    for (const TreeCase& c : cases) {
        const ZBPathCacheRef node = ZBPathCache::addPath(QString::fromUtf8(c.path));
        ASSERT_TRUE(node) << c.path;
        EXPECT_EQ(node->path(), QString::fromUtf8(c.expected)) << c.path;
        EXPECT_EQ(ZBPathCache::addPath(QString::fromUtf8(c.expected)), node) << "same node twice: " << c.path;
    }
    // Names are compared byte for byte.
    EXPECT_NE(ZBPathCache::addPath(u"/Users/X"_qs), ZBPathCache::addPath(u"/Users/x"_qs));
    EXPECT_EQ(ZBPathCache::addPath(u"/Users"_qs)->fileName(), u"Users"_qs);
}

TEST(ZBPathCacheTest, AncestryAndSubPaths)
{
    const ZBPathCacheRef a = ZBPathCache::addPath(u"/a"_qs);
    const ZBPathCacheRef b = ZBPathCache::addPath(u"/a/b"_qs);
    const ZBPathCacheRef c = ZBPathCache::addPath(u"/a/b/c.jpg"_qs);

    EXPECT_FALSE(c->hasParent(c.get()));
    EXPECT_TRUE(c->hasParent(a.get()));
    EXPECT_TRUE(c->hasParent(ZBPathCache::root().get()));
    EXPECT_FALSE(c->hasParent(nullptr));
    EXPECT_FALSE(a->hasParent(c.get()));

    EXPECT_EQ(c->createSubPathCF(*a), u"b/c.jpg"_qs);
    EXPECT_EQ(c->createSubPathCF(*b), u"c.jpg"_qs);
    EXPECT_EQ(c->fileSystemRepresentationSubPathToParent(nullptr), QByteArray("/a/b/c.jpg"));

    EXPECT_EQ(ZBPathCache::root()->findChild(ZBPathCache::pathComponents(u"/a/b"_qs), 1), b);
    EXPECT_EQ(ZBPathCache::root()->findChild(ZBPathCache::pathComponents(u"/a/zz/c.jpg"_qs), 1), nullptr);
    EXPECT_EQ(b->findChild(ZBPathCache::pathComponents(u"/a/b"_qs), 5), b);

    // An entry looked up below its folder's node is the node the whole path gives.
    EXPECT_EQ(ZBPathCache::addPathInFolder(b, u"/a/b/c.jpg"_qs), c);
    const ZBPathCacheRef made = ZBPathCache::addPathInFolder(b, u"/a/b/new.jpg"_qs);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path(), u"/a/b/new.jpg"_qs);
    EXPECT_EQ(ZBPathCache::addPath(u"/a/b/new.jpg"_qs), made);
}

TEST(ZBPathCacheTest, PathLongerThanTheBufferIsRefusedNotCut)
{
    const QString longPath = u"/tmp/"_qs + QString(4091, u'x');   // 4096 bytes
    EXPECT_EQ(ZBPathCache::addPath(longPath), nullptr);
    EXPECT_EQ(ZBDocCache::docAtPath(longPath), nullptr);
    EXPECT_EQ(ZBPathCache::addPathInFolder(ZBPathCache::addPath(u"/tmp"_qs), longPath), nullptr);
    const QString fits = u"/tmp/"_qs + QString(4090, u'y');   // 4095 bytes
    const ZBPathCacheRef node = ZBPathCache::addPath(fits);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->path(), fits);

    // The bytes count, not the characters: names of three-byte characters and of four-byte ones
    // (two UTF-16 units each), just within the limit and just over it, by every way in.
    const struct {
        QString character;
        int count;
        bool fits;
    } cases[] = {{u"\u65e5"_qs, 1363, true},   // 5 + 4089 bytes
                 {u"\u65e5"_qs, 1364, false},  // 5 + 4092
                 {QString::fromUtf8("\xf0\x9f\x98\x80"), 1022, true},    // 5 + 4088
                 {QString::fromUtf8("\xf0\x9f\x98\x80"), 1023, false}};  // 5 + 4092
    const ZBPathCacheRef tmp = ZBPathCache::addPath(u"/tmp"_qs);
    for (const auto& c : cases) {
        const QString name = c.character.repeated(c.count);
        const QString path = u"/tmp/"_qs + name;
        SCOPED_TRACE(testing::Message() << QFile::encodeName(path).size() << " bytes");
        EXPECT_EQ(ZBPathCache::addPath(path) != nullptr, c.fits);
        EXPECT_EQ(ZBPathCache::addPath(u"/tmp"_qs, name) != nullptr, c.fits);
        EXPECT_EQ(ZBPathCache::addPathInFolder(tmp, path) != nullptr, c.fits);
        EXPECT_EQ(ZBPathCache::makeEntryNode(tmp, path, name) != nullptr, c.fits);
    }
}

TEST(ZBPathCacheTest, MustScanFlagAloneReleasesTheSubtreeOtherFlagsCheckChildren)
{
    QTemporaryDir dir;
    const QString kept = dir.path() + u"/kept.png"_qs;
    const QString gone = dir.path() + u"/gone.png"_qs;
    makeImage(kept);
    makeImage(gone);
    const ZBPathCacheRef keptNode = ZBPathCache::addPath(kept);
    const ZBPathCacheRef goneNode = ZBPathCache::addPath(gone);
    const ZBPathCacheRef deep = ZBPathCache::addPath(dir.path() + u"/sub/deeper/x.png"_qs);
    ASSERT_TRUE(QFile::remove(gone));

    // Flag 3 (must scan + user dropped) is an ordinary change: only vanished children go.
    ZBPathCache::root()->fileSystemEvent(dir.path(), FileSystemEventFlag::MustScanSubDirs | FileSystemEventFlag::UserDropped);
    EXPECT_EQ(ZBPathCache::addPath(kept), keptNode);
    EXPECT_EQ(goneNode->parent(), nullptr);
    EXPECT_NE(ZBPathCache::addPath(gone), goneNode) << "a later addPath makes a new node";
    // The folder sub does not exist either: cut with what is below it.
    EXPECT_EQ(deep->parent(), nullptr);

    ZBPathCache::root()->fileSystemEvent(dir.path(), FileSystemEventFlag::MustScanSubDirs);
    EXPECT_EQ(keptNode->parent(), nullptr);
    EXPECT_NE(ZBPathCache::addPath(kept), keptNode);

    // An unknown folder and "/" change nothing.
    const ZBPathCacheRef again = ZBPathCache::addPath(kept);
    ZBPathCache::root()->fileSystemEvent(u"/"_qs, FileSystemEventFlag::MustScanSubDirs);
    ZBPathCache::root()->fileSystemEvent(dir.path() + u"/unknown"_qs, FileSystemEventFlag::MustScanSubDirs);
    EXPECT_EQ(ZBPathCache::addPath(kept), again);
}

TEST(ZBPathCacheTest, PathsBuiltWhileTheirFolderIsLetGoAreWholeOrCutAtAName)
{
    // One thread builds the paths of a deep node while another lets its folder's subtree go and
    // adds the node again: each path is the full one, or the part left below a cut, never a mix.
    // The walks add nodes below folders being let go: once the last subtree goes too, every node
    // the walks made is freed (a folder cut after a walk added a child to it would keep the
    // child, and the child it).
    QTemporaryDir dir;
    const QString top = dir.path() + u"/a"_qs;
    const QString full = top + u"/b/c/d/e.png"_qs;
    ZBPathCache::addPath(full);
    std::atomic<bool> cutting{true};
    QStringList wrong;
    std::vector<std::weak_ptr<ZBPathCache>> made;
    std::thread reader([&] {
        while (cutting.load()) {
            const ZBPathCacheRef node = ZBPathCache::addPath(full);
            if (made.empty() || made.back().lock() != node)
                made.push_back(node);
            for (int i = 0; i < 20; ++i) {
                const QString path = node->path();
                if (path != full && !(path.startsWith(u'/') && full.endsWith(path)))
                    wrong.append(path);
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        ZBPathCache::addPath(full);
        ZBPathCache::root()->fileSystemEvent(top, FileSystemEventFlag::MustScanSubDirs);
    }
    cutting = false;
    reader.join();
    EXPECT_EQ(wrong, QStringList());
    EXPECT_EQ(ZBPathCache::addPath(full)->path(), full);

    ZBPathCache::root()->fileSystemEvent(top, FileSystemEventFlag::MustScanSubDirs);
    const auto kept = std::count_if(made.begin(), made.end(), [](const auto& node) { return !node.expired(); });
    EXPECT_EQ(kept, 0) << "of " << made.size() << " nodes the walks made";
}

TEST(ZBPathCacheTest, AWalkThatReachedAFolderBeforeItWasCutAddsToTheTree)
{
    // A folder listing holds its folder's node while it adds the entries; the folder is let go
    // meanwhile. The entry is the tree's node of its path, the cut folder takes no child, and
    // the cut nodes are freed once nothing holds them.
    const QString top = u"/vosk-path-test/cut-while-listed"_qs;
    ZBPathCacheRef folder = ZBPathCache::addPath(top + u"/listed"_qs);
    ZBPathCacheRef below = ZBPathCache::addPath(top + u"/listed/sub/old.png"_qs);
    const std::weak_ptr<ZBPathCache> folderHeld = folder;
    const std::weak_ptr<ZBPathCache> belowHeld = below;
    ZBPathCache::root()->fileSystemEvent(top, FileSystemEventFlag::MustScanSubDirs);
    ASSERT_EQ(folder->parent(), nullptr);
    EXPECT_EQ(below->path(), u"/old.png"_qs) << "a cut node's path starts at its own name";

    const QString entry = top + u"/listed/new.png"_qs;
    const ZBPathCacheRef made = ZBPathCache::addPathInFolder(folder, entry);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path(), entry);
    EXPECT_EQ(made, ZBPathCache::addPath(entry));
    EXPECT_TRUE(folder->children().isEmpty());
    EXPECT_EQ(folder->childWithFileName(u"new.png"_qs), nullptr);

    folder.reset();
    below.reset();
    EXPECT_TRUE(folderHeld.expired());
    EXPECT_TRUE(belowHeld.expired());
}

TEST(ZBPathCacheTest, EntryNodesMadeApartJoinTheTreeOncePerName)
{
    // A listing looks its entries up, makes the missing nodes on other threads and puts them into
    // the tree a batch at a time: a name another thread added meanwhile keeps that thread's node,
    // and a folder cut meanwhile takes none of them.
    // The tree outlives the test: a repeated run uses folders of its own, or it finds the nodes
    // the run before put in.
    static int run = 0;
    ++run;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "folder cut" : "folder in the tree");
        const QString top = u"/vosk-path-test/adopted-"_qs + (cut ? u"cut-"_qs : u"kept-"_qs) + QString::number(run);
        const ZBPathCacheRef folder = ZBPathCache::addPath(top + u"/listed"_qs);
        const ZBPathCacheRef known = ZBPathCache::addPath(top + u"/listed/known.png"_qs);
        const QString names[] = {u"known.png"_qs, u"first.png"_qs, u"raced.png"_qs, u"last.png"_qs};
        ZBPathCacheRef found[4];
        ZBPathCache::findChildren(*folder, names, found);
        EXPECT_EQ(found[0], known);
        EXPECT_EQ(found[1], nullptr);
        std::vector<ZBPathCacheRef> made;
        for (int i = 1; i < 4; ++i)
            made.push_back(ZBPathCache::makeEntryNode(folder, top + u"/listed/"_qs + names[i], names[i]));
        const ZBPathCacheRef raced = ZBPathCache::addPath(top + u"/listed/raced.png"_qs);
        if (cut)
            ZBPathCache::root()->fileSystemEvent(top, FileSystemEventFlag::MustScanSubDirs);
        std::vector<ZBPathCacheRef*> adopted;
        for (ZBPathCacheRef& node : made)
            adopted.push_back(&node);
        const ZBPathCache* ours[] = {made[0].get(), made[1].get(), made[2].get()};
        ZBPathCache::adoptChildren(folder, adopted, 5000);
        if (cut) {
            EXPECT_EQ(made, std::vector<ZBPathCacheRef>(3)) << "a cut folder takes no child";
            EXPECT_TRUE(folder->children().isEmpty());
            continue;
        }
        EXPECT_EQ(made[0].get(), ours[0]);
        EXPECT_EQ(made[1], raced) << "the node another thread put in first stays";
        EXPECT_EQ(made[2].get(), ours[2]);
        for (int i = 1; i < 4; ++i) {
            const QString path = top + u"/listed/"_qs + names[i];
            EXPECT_EQ(ZBPathCache::addPath(path), made[size_t(i - 1)]) << qPrintable(path);
            EXPECT_EQ(made[size_t(i - 1)]->path(), path);
        }
        EXPECT_EQ(folder->children().size(), 4);
    }
    // A path too long for the tree gets no node, as addPath refuses it.
    const QString longName = QString(5000, u'x');
    EXPECT_EQ(ZBPathCache::makeEntryNode(ZBPathCache::addPath(u"/vosk-path-test"_qs), u"/vosk-path-test/"_qs + longName,
                                         longName),
              nullptr);
}

TEST(ZBPathCacheTest, ChangedFileWithoutDocumentLogsFolderDoesNot)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/f.png"_qs;
    const QString folder = dir.path() + u"/folder"_qs;
    makeImage(file);
    QDir().mkpath(folder);
    ZBPathCache::addPath(file);
    ZBPathCache::addPath(folder);
    ZBPathCache::root()->fileSystemEvent(dir.path(), FileSystemEventFlag::None);
    EXPECT_TRUE(loggedPaths(kEngineMessageDocFileChanged).contains(file));
    EXPECT_TRUE(loggedPaths(kEngineMessageDocMetaChanged).contains(file));
    EXPECT_FALSE(loggedPaths(kEngineMessageDocMetaChanged).contains(folder));
}

TEST(ZBPathCacheTest, SlowExistenceCheckDoesNotBlockAddPath)
{
    QTemporaryDir dir;
    makeImage(dir.path() + u"/a.png"_qs);
    ZBPathCache::addPath(dir.path() + u"/a.png"_qs);

    std::mutex lock;
    std::condition_variable changed;
    bool checking = false;
    bool release = false;
    ZBPathCache::setExistenceTestForTesting([&](const QByteArray&) {
        std::unique_lock guard(lock);
        checking = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        return true;
    });
    auto checker = std::async(std::launch::async, [&] {
        ZBPathCache::root()->fileSystemEvent(dir.path(), FileSystemEventFlag::None);
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return checking; });
    }
    // The check of the folder's children is stuck on its file; adding beside it and reading the
    // folder's children must not wait for it.
    auto adder = std::async(std::launch::async, [&] {
        const ZBPathCacheRef node = ZBPathCache::addPath(dir.path() + u"/b.png"_qs);
        return node && ZBPathCache::addPath(dir.path())->childWithFileName(u"b.png"_qs) == node;
    });
    const bool addedWhileStuck = adder.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    checker.wait();
    ZBPathCache::setExistenceTestForTesting(nullptr);
    ASSERT_TRUE(addedWhileStuck);
    EXPECT_TRUE(adder.get());
}

TEST(ZBPathCacheTest, ExclusionSetOfThePhotoLibrary)
{
    const QString library = homePath(u"Pictures/iPhoto Library"_qs);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(false, u"VKIncludeIPhotoImages"_qs);
    // The library made here and the default set here would stay for the tests after this one.
    const auto leaveNoLibrary = qScopeGuard([&] {
        defaults.setBool(false, u"VKIncludeIPhotoImages"_qs);
        QDir(library).removeRecursively();
    });
    EXPECT_TRUE(ZBPathCacheExcludeSet::dynamicallyExcludedFolders().isEmpty()) << "no library: nothing excluded";
    EXPECT_TRUE(ZBPathCacheExcludeSet({}).pathPasses(ZBPathCache::addPath(library + u"/x.jpg"_qs).get()));

    QDir().mkpath(library + u"/Data"_qs);
    const ZBPathCacheRef photo = ZBPathCache::addPath(library + u"/Masters/x.jpg"_qs);
    const ZBPathCacheRef thumb = ZBPathCache::addPath(library + u"/Data/t.jpg"_qs);
    const ZBPathCacheRef libraryNode = ZBPathCache::addPath(library);
    struct Case {
        bool includePhotos;
        bool photoPasses;
        bool thumbPasses;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, false}}) {
        defaults.setBool(c.includePhotos, u"VKIncludeIPhotoImages"_qs);
        const ZBPathCacheExcludeSet set(ZBPathCacheExcludeSet::dynamicallyExcludedFolders());
        EXPECT_EQ(set.excludeCount(), 1);
        EXPECT_EQ(set.pathPasses(photo.get()), c.photoPasses) << c.includePhotos;
        EXPECT_EQ(set.pathPasses(thumb.get()), c.thumbPasses) << c.includePhotos;
        EXPECT_TRUE(set.pathPasses(libraryNode.get())) << "the folder itself passes";
    }
}

TEST(ZBPathCacheTest, DeletedFileDropsItsDocumentThroughTheEventStream)
{
    ASSERT_TRUE(startDocuments());
    const QString file = homePath(u"Pictures/events/deleted.png"_qs);
    makeImage(file);
    ASSERT_TRUE(waitUntilIndexed(file));
    const ZBDocRef doc = ZBDocCache::docAtPath(file);
    ASSERT_TRUE(doc);
    const ZBPathCacheRef node = doc->pathCacheIfCached();
    ASSERT_TRUE(node);
    EXPECT_GT(doc->fileSize(), 0);

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(waitFor([&] { return node->parent() == nullptr; })) << "the folder's event cuts the node";
    EXPECT_EQ(doc->pathCacheIfCached(), nullptr);
    EXPECT_EQ(doc->unixFileSize(), -1);
    EXPECT_TRUE(loggedPaths(kEngineMessageDocMetaChanged).contains(file));
    EXPECT_NE(ZBPathCache::addPath(file), node);
}

TEST(ZBPathCacheTest, AFolderOutsideTheRootsIsWatchedWhileItHoldsDocuments)
{
    ASSERT_TRUE(startDocuments());
    QTemporaryDir outside;   // below /tmp: outside the home folder the index and the stream cover
    const QString file = outside.path() + u"/listed.png"_qs;
    makeImage(file);
    FileSystemEventStream* stream = ZBPathCacheWatches::stream();
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->watchedFolders().contains(outside.path()));

    const ZBDocRef doc = ZBDocCache::docAtPath(file);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(stream->watchedFolders().contains(outside.path()));
    const ZBDocRef inside = ZBDocCache::docAtPath(VoskTest::homeFolder() + u"/Pictures"_qs);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(stream->watchedFolders().contains(VoskTest::homeFolder())) << "the roots are watched already";

    // The watch is added on the stream's thread.
    ASSERT_TRUE(waitFor([&] { return InotifyWatcher::shared()->isWatched(outside.path()); }));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(waitFor([&] { return doc->pathCacheIfCached() == nullptr; })) << "the folder's own watch reported it";
    EXPECT_FALSE(stream->watchedFolders().contains(outside.path())) << "no documents left: watch dropped";
}
