/*
 * Runs a real index, inotify watcher and live updater over a temporary folder, edits files on disk
 * and checks that the index follows. File events pass from the watcher through the updater to the
 * index, whose observer appends one text line per reported item to a feed. Tests wait on that
 * feed, or flush the updater, before looking items up. The observer runs while a test blocks in
 * its wait, so a lock and a condition variable guard the feed.
 */
#include "platform/fswatch/InotifyWatcher.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <unistd.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The part after the colon is the attribute name under which tagsOf reads the value back from the
// index.
const QString kTagsAttribute = u"com.apple.metadata:kMDItemXVUserTags"_qs;

// An index over a temporary root with the live updater attached, and the index's change feed
// recorded as "added:a.txt", "changed:a.txt", "removed:a.txt" lines.
class LiveIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(u"sub"_qs)));
        write(u"old.txt"_qs, "old");
        watcher = InotifyWatcher::create();
        ASSERT_NE(watcher, nullptr);
    }
    void TearDown() override
    {
        // The updater was built over both the index and the watcher, so it goes first. The
        // observer captures this fixture and is detached before the index is destroyed. The index
        // is null when SetUp failed, as TearDown runs even then.
        updater.reset();
        if (index)
            index->removeObserver(_observer);
        index.reset();
    }

    void startIndex(MDLiveUpdater::Options options = {})
    {
        makeIndex(options);
        // The updater starts before the index, so a change made during the first crawl is not
        // missed between the two.
        ASSERT_TRUE(updater->start());
        index->start();
        ASSERT_TRUE(index->waitUntilReady(60s));
        // Drops the lines of the first crawl; otherwise a wait could be satisfied by a file that
        // was there from the beginning.
        clearFeed();
    }

    // The index and its updater, neither started.
    void makeIndex(MDLiveUpdater::Options options = {})
    {
        MDIndex::Options indexOptions;
        indexOptions.roots = {root()};
        // Beside the root, not in it, so the store's own files are not indexed. It outlives the
        // index object, which lets a second makeIndex load what the first one stored.
        indexOptions.storeFolder = _dir.path() + u"/store"_qs;
        indexOptions.crawlThreads = 2;
        index = std::make_unique<MDIndex>(indexOptions);
        _observer = index->addObserver([this](const MDIndexChanges& changes) {
            std::lock_guard guard(_lock);
            // Within one batch the lines are always added, changed, removed, whatever the order on
            // disk; a rename delivered as one batch reads as added, then removed.
            for (const auto& [kind, items] : {std::pair{"added", &changes.added}, std::pair{"changed", &changes.changed},
                                               std::pair{"removed", &changes.removed}}) {
                // Cuts the root and its slash: root/sub/a.txt becomes sub/a.txt.
                for (const MDItemRef& item : *items)
                    _feed.append(QString::fromLatin1(kind) + u':' + item->path().mid(root().size() + 1));
            }
            _fed.notify_all();
        });
        updater = std::make_unique<MDLiveUpdater>(*index, watcher.get(), options);
    }

    QString root() const { return _dir.path() + u"/root"_qs; }
    QString path(const QString& relative) const { return root() + u'/' + relative; }
    void write(const QString& relative, const QByteArray& bytes) const
    {
        // WriteOnly truncates, so writing an existing file replaces its contents. The file is
        // closed when the function returns.
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static void setTags(const QString& file, const QStringList& tags)
    {
        const QByteArray plist = PropertyList::encode(QVariant(tags), PropertyList::Format::Binary);
        ASSERT_EQ(ExtendedAttributes::set(file, kTagsAttribute, plist), 0);
    }
    QVariant tagsOf(const QString& relative) const
    {
        // An invalid QVariant means either no such item or an item without tags; a test that needs
        // to tell them apart must look the item up first.
        const MDItemRef item = index->indexedItemForPath(path(relative));
        return item ? item->valueForAttribute(u"kMDItemXVUserTags"_qs) : QVariant();
    }

    // Waits up to 10 s for the line to appear on the feed.
    bool waitForFeed(const QString& line)
    {
        std::unique_lock guard(_lock);
        // Searches everything since the last clear and consumes nothing: a line that came before
        // the call counts, and waiting twice for the same line returns at once.
        return _fed.wait_for(guard, 10s, [&] { return _feed.contains(line); });
    }
    QStringList feed()
    {
        std::lock_guard guard(_lock);
        return _feed;
    }
    void clearFeed()
    {
        std::lock_guard guard(_lock);
        _feed.clear();
    }

    // Destroyed in reverse order, so the folder is deleted only after the updater, index and
    // watcher are gone.
    QTemporaryDir _dir;
    std::unique_ptr<InotifyWatcher> watcher;
    std::unique_ptr<MDIndex> index;
    std::unique_ptr<MDLiveUpdater> updater;

private:
    MDIndex::ObserverId _observer = 0;
    std::mutex _lock;
    std::condition_variable _fed;
    QStringList _feed;
};

TEST_F(LiveIndexTest, StaysExactThroughCreateTagRenameAndDelete)
{
    startIndex();
    ASSERT_TRUE(index->indexedItemForPath(path(u"old.txt"_qs)));

    // Each step waits for its line before the next edit; without that, several edits could fold
    // into one change and the order checked at the end would mean nothing.
    write(u"sub/new.txt"_qs, "hello");
    ASSERT_TRUE(waitForFeed(u"added:sub/new.txt"_qs));

    setTags(path(u"sub/new.txt"_qs), {u"red"_qs, u"blue"_qs});
    ASSERT_TRUE(waitForFeed(u"changed:sub/new.txt"_qs)) << "an attribute change must reach the index";
    EXPECT_EQ(tagsOf(u"sub/new.txt"_qs).toStringList(), QStringList({u"red"_qs, u"blue"_qs}));

    ASSERT_TRUE(QFile::rename(path(u"sub/new.txt"_qs), path(u"renamed.txt"_qs)));
    ASSERT_TRUE(waitForFeed(u"added:renamed.txt"_qs));
    ASSERT_TRUE(waitForFeed(u"removed:sub/new.txt"_qs));
    EXPECT_FALSE(index->indexedItemForPath(path(u"sub/new.txt"_qs)));
    // Extended attributes belong to the file, not its name, so the tags must survive the rename.
    EXPECT_EQ(tagsOf(u"renamed.txt"_qs).toStringList(), QStringList({u"red"_qs, u"blue"_qs}));

    ASSERT_TRUE(QFile::remove(path(u"renamed.txt"_qs)));
    ASSERT_TRUE(waitForFeed(u"removed:renamed.txt"_qs));
    EXPECT_FALSE(index->indexedItemForPath(path(u"renamed.txt"_qs)));

    const QStringList lines = feed();
    // indexOf gives -1 for a missing line, which would pass as "earlier"; the waits above have
    // already proved that each line is there. The two halves of the rename are not compared, since
    // either may come first.
    const auto at = [&](const char* line) { return lines.indexOf(QString::fromLatin1(line)); };
    EXPECT_LT(at("added:sub/new.txt"), at("changed:sub/new.txt"));
    EXPECT_LT(at("changed:sub/new.txt"), at("removed:sub/new.txt"));
    EXPECT_LT(at("changed:sub/new.txt"), at("added:renamed.txt"));
    EXPECT_LT(at("added:renamed.txt"), at("removed:renamed.txt"));
    EXPECT_EQ(lines.count(u"added:sub/new.txt"_qs), 1) << lines.join(u' ').toStdString();
}

// The start as the program runs it: the watches are set while the store loads, and the crawl
// begins after both. What changes in that window is held until the index starts, then applied.
TEST_F(LiveIndexTest, ChangesMadeWhileTheStoreLoadsAreInTheIndexOnceItStarts)
{
    write(u"sub/written.txt"_qs, "before");
    write(u"sub/tagged.txt"_qs, "tagged");
    write(u"sub/deleted.txt"_qs, "deleted");
    startIndex();
    // This first run only fills the store; the second index below opens the same folder.
    updater.reset();
    index.reset();

    makeIndex();
    updater->startInBackground();
    ASSERT_TRUE(index->load());
    ASSERT_TRUE(index->indexedItemForPath(path(u"sub/deleted.txt"_qs))) << "the store answers once loaded";
    // The edits must come after the watches are set, or no event would exist to be held.
    ASSERT_TRUE(updater->waitUntilStarted());
    write(u"sub/made.txt"_qs, "made");
    write(u"sub/written.txt"_qs, "written later, and longer");
    setTags(path(u"sub/tagged.txt"_qs), {u"red"_qs});
    ASSERT_TRUE(QFile::remove(path(u"sub/deleted.txt"_qs)));
    // Handed to the index, which holds them: its table is the store's until it starts.
    updater->flush();
    EXPECT_FALSE(index->indexedItemForPath(path(u"sub/made.txt"_qs)));
    EXPECT_FALSE(index->isReady());

    index->start();
    ASSERT_TRUE(index->waitUntilReady(60s));
    updater->flush();
    EXPECT_TRUE(index->indexedItemForPath(path(u"sub/made.txt"_qs)));
    const MDItemRef written = index->indexedItemForPath(path(u"sub/written.txt"_qs));
    ASSERT_TRUE(written);
    // The new text is 25 bytes, the stored one "before" was 6, so a stale record would show.
    EXPECT_EQ(written->valueForAttribute(u"kMDItemFSSize"_qs).toLongLong(), 25);
    EXPECT_EQ(tagsOf(u"sub/tagged.txt"_qs).toStringList(), QStringList{u"red"_qs});
    EXPECT_FALSE(index->indexedItemForPath(path(u"sub/deleted.txt"_qs)));
    // Both the held event and the crawl can come upon made.txt, yet it may be announced only once.
    EXPECT_EQ(feed().count(u"added:sub/made.txt"_qs), 1) << feed().join(u' ').toStdString();

    // Live from here on, as after any start.
    write(u"sub/after.txt"_qs, "after");
    EXPECT_TRUE(waitForFeed(u"added:sub/after.txt"_qs));
}

TEST_F(LiveIndexTest, RenamedFolderMovesItsContents)
{
    write(u"sub/inner.txt"_qs, "x");
    startIndex();
    // Only the folder is renamed; inner.txt gets no event of its own, so its two lines must follow
    // from the folder's.
    ASSERT_TRUE(QDir().rename(path(u"sub"_qs), path(u"moved"_qs)));
    ASSERT_TRUE(waitForFeed(u"added:moved/inner.txt"_qs));
    ASSERT_TRUE(waitForFeed(u"removed:sub/inner.txt"_qs));
    // Still watched under its new name.
    write(u"moved/later.txt"_qs, "y");
    EXPECT_TRUE(waitForFeed(u"added:moved/later.txt"_qs));
}

TEST_F(LiveIndexTest, FoldersMovedAcrossTheRootEdgeArriveAndLeaveWithTheirContents)
{
    // A sibling of the root on the same file system: a plain rename works, and nothing here is
    // indexed.
    const QString outside = _dir.path() + u"/outside"_qs;
    ASSERT_TRUE(QDir().mkpath(outside + u"/album/inner"_qs));
    QFile photo(outside + u"/album/inner/p.txt"_qs);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    startIndex();

    ASSERT_TRUE(QDir().rename(outside + u"/album"_qs, path(u"album"_qs)));
    ASSERT_TRUE(waitForFeed(u"added:album/inner/p.txt"_qs));
    EXPECT_TRUE(index->indexedItemForPath(path(u"album"_qs)));

    ASSERT_TRUE(QDir().rename(path(u"album"_qs), outside + u"/back"_qs));
    // A crawl of the arriving folder may still be running and report its contents gone before
    // the move-out event itself is applied; the folder's own removal ends the story.
    ASSERT_TRUE(waitForFeed(u"removed:album/inner/p.txt"_qs));
    ASSERT_TRUE(waitForFeed(u"removed:album"_qs)) << feed().join(u' ').toStdString();
    updater->flush();
    EXPECT_FALSE(index->indexedItemForPath(path(u"album"_qs))) << feed().join(u' ').toStdString();
    // An inotify watch follows the folder itself, not its path, so it would go on reporting from
    // outside the root unless removed.
    EXPECT_FALSE(watcher->isWatched(path(u"album/inner"_qs)));
}

TEST_F(LiveIndexTest, FilesMadeInANewFolderBeforeItsWatchAreFound)
{
    startIndex();
    // mkpath and the writes race the watcher: the deepest folder and its file exist before
    // anything below "new" can be watched.
    ASSERT_TRUE(QDir().mkpath(path(u"new/deeper"_qs)));
    write(u"new/deeper/early.txt"_qs, "early");
    ASSERT_TRUE(waitForFeed(u"added:new/deeper/early.txt"_qs));
    // early.txt may have to be found by listing the folder; late.txt is written once that is done
    // and tests the folder's watch.
    write(u"new/deeper/late.txt"_qs, "late");
    EXPECT_TRUE(waitForFeed(u"added:new/deeper/late.txt"_qs));
}

TEST_F(LiveIndexTest, OverflowFallsBackToARescan)
{
    startIndex();
    ASSERT_TRUE(index->indexedItemForPath(path(u"old.txt"_qs)));
    // A change inotify cannot see: made through a hard link in a folder nobody watches.
    const QString outside = _dir.path() + u"/outside"_qs;
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_EQ(::link(QFile::encodeName(path(u"old.txt"_qs)).constData(), QFile::encodeName(outside + u"/hard"_qs).constData()), 0);
    setTags(outside + u"/hard"_qs, {u"green"_qs});
    // Pushes through anything still pending, so that the missing tag proves the change went unseen
    // and was not merely late.
    updater->flush();
    ASSERT_FALSE(tagsOf(u"old.txt"_qs).isValid()) << "the change was seen without the fallback";

    watcher->injectOverflowForTesting();
    ASSERT_TRUE(waitForFeed(u"changed:old.txt"_qs));
    EXPECT_EQ(tagsOf(u"old.txt"_qs).toStringList(), QStringList({u"green"_qs}));
}

TEST_F(LiveIndexTest, FolderBeyondTheWatchLimitIsRescannedPeriodically)
{
    // Must be set before the start, when the watches are handed out: the root takes the only one
    // and sub is left over.
    watcher->setWatchLimitForTesting(1);   // the root only
    MDLiveUpdater::Options options;
    // Short, so that several rescans fit into the 10 s wait for the feed.
    options.fallbackInterval = 100ms;
    startIndex(options);
    EXPECT_EQ(updater->unwatchedFolders(), QStringList({path(u"sub"_qs)}));

    write(u"sub/unseen.txt"_qs, "x");
    EXPECT_TRUE(waitForFeed(u"added:sub/unseen.txt"_qs));
}

} // namespace
