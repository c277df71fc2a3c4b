#include "SeenFiles.h"
#include "WatchRecorder.h"

#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

class InotifyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(u"tree/sub"_qs)));
        watcher = InotifyWatcher::create();
        ASSERT_NE(watcher, nullptr);
    }

    QString path(const QString& relative) const { return _dir.path() + u'/' + relative; }
    static void write(const QString& file, const QByteArray& bytes = "x")
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QTemporaryDir _dir;
    std::unique_ptr<InotifyWatcher> watcher;
};

TEST_F(InotifyWatcherTest, ReportsCreateWriteAttributeRenameAndDelete)
{
    const auto tree = watcher->watchTree(path(u"tree"_qs));
    ASSERT_NE(tree.id, 0u);
    EXPECT_TRUE(tree.failed.isEmpty());
    EXPECT_TRUE(watcher->isWatched(path(u"tree/sub"_qs)));
    WatchRecorder recorder(*watcher);

    const QString file = path(u"tree/sub/a.txt"_qs);
    write(file);
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Created, file));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Written, file));

    ASSERT_EQ(ExtendedAttributes::set(file, u"com.apple.metadata:kMDItemXVUserTags"_qs, "tags"), 0);
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::AttributesChanged, file));

    // A rename whose halves came too far apart (a very loaded machine) may arrive unpaired, but
    // never with either side missing.
    const QString renamed = path(u"tree/b.txt"_qs);
    ASSERT_TRUE(QFile::rename(file, renamed));
    const WatchRecorder::Move move = recorder.waitForMove(file, renamed);
    ASSERT_NE(move, WatchRecorder::Move::Missing) << "the rename was lost";
    if (move == WatchRecorder::Move::Unpaired)
        std::cout << "note: the rename's halves came more than the pairing wait apart: MovedOut and MovedIn\n";
    RecordProperty("rename", move == WatchRecorder::Move::Paired ? "paired" : "unpaired");

    ASSERT_TRUE(QFile::remove(renamed));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Deleted, renamed));
}

// Names come from the kernel as bytes: a U+FEFF in them is a character wherever it stands.
TEST_F(InotifyWatcherTest, NamesKeepAU_FEFFWhereverItStands)
{
    const QString names[] = {QString(QChar(0xFEFF)), u"\uFEFFRed"_qs, u"Re\uFEFFd"_qs};
    for (const QString& name : names)   // there before the watch: found by its listing
        ASSERT_TRUE(QDir().mkpath(path(u"tree/"_qs + name)));
    watcher->watchTree(path(u"tree"_qs));
    WatchRecorder recorder(*watcher);
    for (const QString& name : names) {
        EXPECT_TRUE(watcher->isWatched(path(u"tree/"_qs + name))) << qPrintable(name);
        const QString file = path(u"tree/sub/"_qs + name);
        write(file);
        EXPECT_TRUE(recorder.waitFor(WatchEventKind::Created, file)) << qPrintable(name);
    }
}

// The kernel queues a rename's halves one after the other, and a read can fall between them: here
// every pass over the queue takes a single event, so each half comes in a pass of its own.
TEST_F(InotifyWatcherTest, RenameHalvesReadInSeparatePassesArriveAsOneMove)
{
    ASSERT_TRUE(QDir().mkpath(path(u"tree/other"_qs)));
    watcher->watchTree(path(u"tree"_qs));
    watcher->setEventsPerPassForTesting(1);
    WatchRecorder recorder(*watcher);

    const QString file = path(u"tree/sub/a.txt"_qs);
    write(file);
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Written, file));
    const QString renamedFile = path(u"tree/other/a.txt"_qs);
    ASSERT_TRUE(QFile::rename(file, renamedFile));
    EXPECT_EQ(recorder.waitForMove(file, renamedFile), WatchRecorder::Move::Paired);

    const QString renamedFolder = path(u"tree/other/sub"_qs);
    ASSERT_TRUE(QDir().rename(path(u"tree/sub"_qs), renamedFolder));
    EXPECT_EQ(recorder.waitForMove(path(u"tree/sub"_qs), renamedFolder), WatchRecorder::Move::Paired);
    EXPECT_TRUE(watcher->isWatched(renamedFolder));
    EXPECT_FALSE(recorder.find(WatchEventKind::MovedOut));
    EXPECT_FALSE(recorder.find(WatchEventKind::FolderMoved)) << "the folder's own move event is part of the pair";
}

TEST_F(InotifyWatcherTest, MovesAcrossTheTreeEdgeAreOneSided)
{
    ASSERT_TRUE(QDir().mkpath(path(u"outside"_qs)));
    watcher->watchTree(path(u"tree"_qs));
    WatchRecorder recorder(*watcher);

    write(path(u"outside/in.txt"_qs));
    ASSERT_TRUE(QFile::rename(path(u"outside/in.txt"_qs), path(u"tree/in.txt"_qs)));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::MovedIn, path(u"tree/in.txt"_qs)));

    ASSERT_TRUE(QDir().rename(path(u"tree/sub"_qs), path(u"outside/sub"_qs)));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::MovedOut, path(u"tree/sub"_qs)));
    EXPECT_TRUE(recorder.find(WatchEventKind::MovedOut)->isFolder);
    EXPECT_FALSE(watcher->isWatched(path(u"tree/sub"_qs))) << "a folder moved out must not stay watched";
}

TEST_F(InotifyWatcherTest, RenamedFolderKeepsItsWatchUnderTheNewPath)
{
    watcher->watchTree(path(u"tree"_qs));
    WatchRecorder recorder(*watcher);

    ASSERT_TRUE(QDir().rename(path(u"tree/sub"_qs), path(u"tree/renamed"_qs)));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Moved, path(u"tree/renamed"_qs)));
    EXPECT_TRUE(watcher->isWatched(path(u"tree/renamed"_qs)));
    EXPECT_FALSE(watcher->isWatched(path(u"tree/sub"_qs)));

    const QString file = path(u"tree/renamed/c.txt"_qs);
    write(file);
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Created, file)) << "events of a renamed folder carry the old path";
}

TEST_F(InotifyWatcherTest, NewSubfolderIsWatchedBeforeItsEventArrives)
{
    watcher->watchTree(path(u"tree"_qs));
    SeenFiles seen(*watcher);
    WatchRecorder recorder(*watcher);
    const QString folder = path(u"tree/new"_qs);
    const QString deeper = folder + u"/deeper"_qs;

    ASSERT_TRUE(QDir().mkpath(deeper));
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::Created, folder));
    // "deeper" was either made before "new" was watched, and then found by the listing that
    // precedes the event of "new", or made after, and then has an event of its own.
    if (!watcher->isWatched(deeper)) {
        ASSERT_TRUE(recorder.waitFor(WatchEventKind::Created, deeper));
    }
    EXPECT_TRUE(watcher->isWatched(deeper));
    EXPECT_EQ(seen.unwatchedOnArrival(), QStringList());

    const QString file = deeper + u"/d.txt"_qs;
    write(file);
    EXPECT_TRUE(recorder.waitFor(WatchEventKind::Written, file));
}

// Each level is made, and written to, before the watcher has read the event of the level above:
// what the new folders' watches miss, the listing of each arrived folder must find.
TEST_F(InotifyWatcherTest, FilesInFoldersMadeInQuickSuccessionAreAllSeen)
{
    ASSERT_TRUE(QDir().mkpath(path(u"outside/m/b/c/d/e"_qs)));
    watcher->watchTree(path(u"tree"_qs));
    SeenFiles seen(*watcher);

    const auto writeAtEveryLevel = [&](const QString& top, QStringList& files) {
        QString level = top;
        for (const char* name : {"", "/b", "/c", "/d", "/e"}) {
            level += QLatin1String(name);
            const QString file = level + u"/f.txt"_qs;
            write(file);
            files.append(file);
        }
    };
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        const QString top = path(QStringLiteral("tree/t%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(top + u"/b/c/d/e"_qs));
        writeAtEveryLevel(top, files);
    }
    const QString movedIn = path(u"tree/m"_qs);
    ASSERT_TRUE(QDir().rename(path(u"outside/m"_qs), movedIn));
    writeAtEveryLevel(movedIn, files);

    // Each unseen file says whether its folder was watched by then: a watched folder's file was
    // lost in the events, an unwatched one's in the watching.
    QStringList unseen = seen.waitForAll(files);
    for (QString& file : unseen)
        file += watcher->isWatched(QFileInfo(file).path()) ? u" (folder watched)"_qs : u" (folder not watched)"_qs;
    EXPECT_EQ(unseen, QStringList());
    EXPECT_FALSE(seen.overflowed());
    EXPECT_EQ(seen.watchFailures(), QStringList()) << "folders the kernel would not watch (errno after each)";
    EXPECT_EQ(seen.unwatchedOnArrival(), QStringList());
}

TEST_F(InotifyWatcherTest, SkippedFoldersAreNotWatched)
{
    ASSERT_TRUE(QDir().mkpath(path(u"tree/.hidden/inner"_qs)));
    watcher->watchTree(path(u"tree"_qs), [](const QString& folder) { return folder.contains(u"/."_qs); });
    EXPECT_TRUE(watcher->isWatched(path(u"tree/sub"_qs)));
    EXPECT_FALSE(watcher->isWatched(path(u"tree/.hidden"_qs)));
    EXPECT_FALSE(watcher->isWatched(path(u"tree/.hidden/inner"_qs)));
}

// The owner frees what its skip test reads once unwatchTree() returns, so a call of the test that
// the watcher's thread began for a new folder must have ended by then.
TEST_F(InotifyWatcherTest, UnwatchingWaitsForASkipTestStillRunning)
{
    const QString root = path(u"tree"_qs);
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool unwatchReturned = false;
    bool returnedDuringSkip = false;
    const auto tree = watcher->watchTree(root, [&](const QString& folder) {
        if (!folder.endsWith(u"/new"_qs))
            return false;
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        // Held until unwatchTree() has dropped the watches and so is under way; then a while
        // longer, for it to return early if it does not wait for us.
        changed.wait(guard, [&] { return !watcher->isWatched(root); });
        returnedDuringSkip = changed.wait_for(guard, std::chrono::seconds(1), [&] { return unwatchReturned; });
        return false;
    });
    ASSERT_TRUE(QDir().mkpath(path(u"tree/new"_qs)));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    std::thread owner([&] {
        watcher->unwatchTree(tree.id);
        std::lock_guard guard(lock);
        unwatchReturned = true;
        changed.notify_all();
    });
    // The skip test waits on the watch table, which has no signal of its own.
    while (watcher->isWatched(root))
        std::this_thread::yield();
    {
        std::lock_guard guard(lock);
        changed.notify_all();
    }
    owner.join();
    EXPECT_FALSE(returnedDuringSkip);
}

TEST_F(InotifyWatcherTest, WatchLimitIsReportedPerFolderNotFatal)
{
    ASSERT_TRUE(QDir().mkpath(path(u"tree/sub2"_qs)));
    WatchRecorder recorder(*watcher);
    watcher->setWatchLimitForTesting(2);
    const auto tree = watcher->watchTree(path(u"tree"_qs));
    EXPECT_NE(tree.id, 0u);
    ASSERT_EQ(tree.failed.size(), 1);
    ASSERT_TRUE(recorder.waitFor(WatchEventKind::WatchFailed, tree.failed.first()));
    EXPECT_EQ(recorder.find(WatchEventKind::WatchFailed)->error, ENOSPC);
    EXPECT_EQ(watcher->watchCount(), 2);
}

TEST_F(InotifyWatcherTest, OverlappingTreesShareWatchesUntilTheLastGoes)
{
    const auto outer = watcher->watchTree(path(u"tree"_qs));
    const auto inner = watcher->watchTree(path(u"tree/sub"_qs));
    EXPECT_EQ(watcher->watchCount(), 2);
    watcher->unwatchTree(outer.id);
    EXPECT_FALSE(watcher->isWatched(path(u"tree"_qs)));
    EXPECT_TRUE(watcher->isWatched(path(u"tree/sub"_qs)));
    watcher->unwatchTree(inner.id);
    EXPECT_EQ(watcher->watchCount(), 0);
}

TEST_F(InotifyWatcherTest, InjectedOverflowReachesSubscribers)
{
    WatchRecorder recorder(*watcher);
    watcher->injectOverflowForTesting();
    EXPECT_TRUE(recorder.waitFor(WatchEventKind::Overflow));
}

TEST_F(InotifyWatcherTest, RootThatCannotBeWatchedGivesNoTree)
{
    const auto tree = watcher->watchTree(path(u"missing"_qs));
    EXPECT_EQ(tree.id, 0u);
    EXPECT_EQ(watcher->watchCount(), 0);
}

} // namespace
