// The live inputs the watcher calls, and the change feed they produce.

#include "IndexFixture.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace MDIndexTest;

namespace {

// Records the batches of the change feed as "+name", "~name" and "-name" words.
class Feed {
public:
    explicit Feed(MDIndex& index) : _index(index)
    {
        _id = index.addObserver([this](const MDIndexChanges& changes) {
            std::lock_guard guard(_lock);
            EXPECT_GT(changes.generation, _generation);
            _generation = changes.generation;
            QStringList batch;
            for (const MDItemRef& item : changes.added)
                batch.append(u'+' + item->name());
            for (const MDItemRef& item : changes.changed)
                batch.append(u'~' + item->name());
            for (const MDItemRef& item : changes.removed)
                batch.append(u'-' + item->name());
            batch.sort();
            _batches.append(batch.join(u' '));
        });
    }
    ~Feed() { _index.removeObserver(_id); }

    QStringList take()
    {
        _index.flush();
        std::lock_guard guard(_lock);
        return std::exchange(_batches, {});
    }

private:
    MDIndex& _index;
    MDIndex::ObserverId _id = 0;
    std::mutex _lock;
    QStringList _batches;
    quint64 _generation = 0;
};

class MDIndexLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.image(u"photos/cat.png"_qs, QSize(8, 8));
        tree.text(u"notes.txt"_qs, "n");
        index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        feed = std::make_unique<Feed>(*index);
    }

    Tree tree;
    std::unique_ptr<MDIndex> index;
    std::unique_ptr<Feed> feed;
};

TEST_F(MDIndexLive, CreateTagRenameDeleteArriveAsAddedChangedRemoved)
{
    tree.image(u"photos/new.png"_qs, QSize(3, 3));
    index->pathChanged(tree.path(u"photos/new.png"_qs));
    EXPECT_EQ(feed->take(), QStringList{u"+new.png"_qs});
    const MDItemRef created = index->indexedItemForPath(tree.path(u"photos/new.png"_qs));
    ASSERT_TRUE(created);

    tree.storedAttribute(u"photos/new.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Purple"_qs});
    index->pathChanged(tree.path(u"photos/new.png"_qs));
    EXPECT_EQ(feed->take(), QStringList{u"~new.png"_qs});
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"photos/new.png"_qs)), created);
    EXPECT_EQ(created->valueForAttribute(u"kMDItemXVUserTags"_qs).toStringList(), QStringList{u"Purple"_qs});

    // An event for a file whose stamp has not moved changes nothing.
    index->pathChanged(tree.path(u"photos/new.png"_qs));
    EXPECT_EQ(feed->take(), QStringList());

    ASSERT_TRUE(QFile::rename(tree.path(u"photos/new.png"_qs), tree.path(u"photos/renamed.png"_qs)));
    index->pathRemoved(tree.path(u"photos/new.png"_qs));
    index->pathChanged(tree.path(u"photos/renamed.png"_qs));
    // Two inputs: the update thread may apply them as one batch or as two.
    QStringList renameChanges = feed->take().join(u' ').split(u' ');
    renameChanges.sort();
    EXPECT_EQ(renameChanges, (QStringList{u"+renamed.png"_qs, u"-new.png"_qs}));
    EXPECT_FALSE(created->isIndexed());
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"photos/renamed.png"_qs))->valueForAttribute(u"kMDItemXVUserTags"_qs),
              QVariant(QStringList{u"Purple"_qs}));

    ASSERT_TRUE(QFile::remove(tree.path(u"photos/renamed.png"_qs)));
    index->pathChanged(tree.path(u"photos/renamed.png"_qs));   // a change event for a file already gone
    EXPECT_EQ(feed->take(), QStringList{u"-renamed.png"_qs});
}

TEST_F(MDIndexLive, FolderChangesRelistTheFolderAndNewFoldersWhole)
{
    tree.text(u"photos/added.txt"_qs, "a");
    ASSERT_TRUE(QFile::remove(tree.path(u"photos/cat.png"_qs)));
    index->folderChanged(tree.path(u"photos"_qs), false);
    EXPECT_EQ(feed->take(), QStringList{u"+added.txt -cat.png"_qs});

    tree.image(u"trip/day1/beach.png"_qs, QSize(2, 2));
    tree.image(u"trip/day2/hill.png"_qs, QSize(2, 2));
    index->pathChanged(tree.path(u"trip"_qs));
    const QStringList batches = feed->take();
    EXPECT_EQ(batches.join(u' ').split(u' ').size(), 5) << batches.join(u'|').toStdString();
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"trip/day2/hill.png"_qs)));

    ASSERT_TRUE(QDir(tree.path(u"trip"_qs)).removeRecursively());
    index->pathRemoved(tree.path(u"trip"_qs));
    const QStringList removed = feed->take();
    EXPECT_EQ(removed, QStringList{u"-beach.png -day1 -day2 -hill.png -trip"_qs});
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"trip/day1"_qs)));
}

TEST_F(MDIndexLive, AChangeToARootRelistsItWithoutMakingItAnItem)
{
    tree.text(u"top.txt"_qs, "t");
    index->pathChanged(tree.root());
    EXPECT_EQ(feed->take(), QStringList{u"+top.txt"_qs});
    EXPECT_FALSE(index->indexedItemForPath(tree.root()));
}

TEST_F(MDIndexLive, RecursiveRescanFindsChangesDeepBelow)
{
    tree.image(u"photos/deep/er/x.png"_qs, QSize(2, 2));
    index->folderChanged(tree.path(u"photos"_qs), true);
    index->flush();
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"photos/deep/er/x.png"_qs)));
}

TEST_F(MDIndexLive, InputsOutsideTheIndexAreIgnored)
{
    tree.text(u".hidden/x.txt"_qs, "x");
    index->pathChanged(tree.path(u".hidden/x.txt"_qs));
    index->pathChanged(u"/tmp"_qs);
    index->folderChanged(tree.path(u".hidden"_qs), true);
    EXPECT_EQ(feed->take(), QStringList());
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u".hidden/x.txt"_qs)));
}

// Holds the update thread inside an observer once armed, so that inputs queue up behind it in a
// known order.
class UpdateGate {
public:
    explicit UpdateGate(MDIndex& index) : _index(index)
    {
        _id = index.addObserver([this](const MDIndexChanges&) {
            std::unique_lock guard(_lock);
            if (!_armed)
                return;
            _armed = false;
            _holding = true;
            _changed.notify_all();
            _changed.wait(guard, [this] { return _open; });
            _holding = false;
        });
    }
    ~UpdateGate()
    {
        open();
        _index.removeObserver(_id);
    }
    void arm()
    {
        std::lock_guard guard(_lock);
        _armed = true;
        _open = false;
    }
    bool waitUntilHolding()
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(60), [this] { return _holding; });
    }
    void open()
    {
        std::lock_guard guard(_lock);
        _open = true;
        _changed.notify_all();
    }

private:
    MDIndex& _index;
    MDIndex::ObserverId _id = 0;
    std::mutex _lock;
    std::condition_variable _changed;
    bool _armed = false;
    bool _holding = false;
    bool _open = false;
};

// Holds the update thread in the gate, behind a change to a file of its own.
bool holdUpdates(UpdateGate& gate, const Tree& tree, MDIndex& index)
{
    tree.text(u"gate.txt"_qs, "g");
    gate.arm();
    index.pathChanged(tree.path(u"gate.txt"_qs));
    return gate.waitUntilHolding();
}

void dropGateFile(const Tree& tree, MDIndex& index)
{
    ASSERT_TRUE(QFile::remove(tree.path(u"gate.txt"_qs)));
    index.pathRemoved(tree.path(u"gate.txt"_qs));
    index.flush();
}

// Asks for a crawl of the folder and waits until it has read a file (the folder is listed first).
bool crawlHasRead(MDIndex& index, const QString& folder, bool recursive)
{
    const quint64 before = index.extractionCount();
    index.folderChanged(folder, recursive);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (index.extractionCount() == before && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(1);
    return index.extractionCount() > before;
}

// A crawl's listing reaches the update thread after the live changes queued while it read the
// folder. What those changes added after the folder was read is on the disk, though the listing
// lacks it: a file in the listed folder, or one in a folder the crawl never reached.
TEST_F(MDIndexLive, AListingOlderThanALiveChangeDropsNothingTheChangeAdded)
{
    for (const QString& late : {u"photos/late.txt"_qs, u"photos/later/late.txt"_qs}) {
        SCOPED_TRACE(late.toStdString());
        UpdateGate gate(*index);
        ASSERT_TRUE(holdUpdates(gate, tree, *index));
        // Read when the update thread gets past the gate, after the file is made.
        index->pathChanged(tree.path(late));

        // Only the crawl reads files now, and it reads them only after listing their folder.
        tree.text(u"photos/fresh"_qs + QString::number(late.size()), "f");
        ASSERT_TRUE(crawlHasRead(*index, tree.path(u"photos"_qs), true));
        tree.text(late, "l");
        gate.open();

        index->flush();
        EXPECT_TRUE(index->indexedItemForPath(tree.path(late)));
        dropGateFile(tree, *index);
    }
}

// The other way round: a file the crawl read, then deleted or rewritten, with the live change
// for it applied before the crawl's listing. The listing must not put back what the change
// removed, nor the values the change replaced.
TEST_F(MDIndexLive, AListingOlderThanALiveChangeUndoesNothingTheChangeDid)
{
    const struct {
        const char* name;
        bool deleted;   // else rewritten longer
    } cases[] = {{"doomed.txt", true}, {"rewritten.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString relative = u"photos/"_qs + QLatin1String(c.name);
        UpdateGate gate(*index);
        ASSERT_TRUE(holdUpdates(gate, tree, *index));
        tree.text(relative, "old");
        // Queued ahead of the listing: applied first, once the update thread gets past the gate.
        if (c.deleted)
            index->pathRemoved(tree.path(relative));
        else
            index->pathChanged(tree.path(relative));

        ASSERT_TRUE(crawlHasRead(*index, tree.path(u"photos"_qs), false));
        // The crawl has read the file; the disk changes before either input is applied.
        if (c.deleted)
            ASSERT_TRUE(QFile::remove(tree.path(relative)));
        else
            tree.text(relative, "rewritten, longer");
        gate.open();

        index->flush();
        const MDItemRef item = index->indexedItemForPath(tree.path(relative));
        if (c.deleted)
            EXPECT_FALSE(item);
        else
            EXPECT_EQ(item ? item->valueForAttribute(u"kMDItemFSSize"_qs).toLongLong() : -1, 17);
        dropGateFile(tree, *index);
    }
}

TEST_F(MDIndexLive, AnObserverRemovedIsNotCalledAgain)
{
    std::atomic<int> calls{0};
    const auto id = index->addObserver([&](const MDIndexChanges&) { ++calls; });
    tree.text(u"one.txt"_qs, "1");
    index->pathChanged(tree.path(u"one.txt"_qs));
    index->flush();
    index->removeObserver(id);
    tree.text(u"two.txt"_qs, "2");
    index->pathChanged(tree.path(u"two.txt"_qs));
    index->flush();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(MDIndexLive, AnItemReadWhileItsFileChangesGivesWholeSnapshots)
{
    // The file grows by a byte at each change, so every reader's sizes may repeat but never fall.
    const MDItemRef item = index->indexedItemForPath(tree.path(u"notes.txt"_qs));
    ASSERT_TRUE(item);
    std::atomic<bool> writing{true};
    qint64 lastStamped = 0;
    qint64 lastValued = 0;
    bool fell = false;
    std::thread reader([&] {
        while (writing.load()) {
            const qint64 stamped = item->stamp().size;
            const qint64 valued = item->valueForAttribute(u"kMDItemFSSize"_qs).toLongLong();
            const std::shared_ptr<const MDItemValues> values = item->values();
            fell = fell || stamped < lastStamped || valued < lastValued || !values;
            lastStamped = stamped;
            lastValued = valued;
        }
    });
    for (int length = 2; length <= 120; ++length) {
        tree.text(u"notes.txt"_qs, QByteArray(length, 'n'));
        index->pathChanged(tree.path(u"notes.txt"_qs));
        index->flush();
    }
    writing = false;
    reader.join();
    EXPECT_FALSE(fell);
    EXPECT_EQ(item->stamp().size, 120);
    EXPECT_EQ(item->valueForAttribute(u"kMDItemFSSize"_qs).toLongLong(), 120);
}

} // namespace
