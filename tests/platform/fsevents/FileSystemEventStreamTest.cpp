/*
 * Follows a change in a watched folder on its way to a delegate, first in parts and then as a
 * whole: the coalescer on made-up times, the mapping from one WatchEvent to folders and flags, and
 * the stream with batches handed to it directly. The live tests then run a stream on an
 * InotifyWatcher over a temporary tree and wait on RecordingDelegate, which the stream calls from
 * its worker. Since the absence of a report cannot be waited for, the burst and exclusion tests
 * wait for a report that comes behind the ones they count.
 */
#include "platform/fsevents/FileSystemEvent.h"
#include "platform/fsevents/FileSystemEventCoalescer.h"
#include "platform/fsevents/FileSystemEventFlags.h"
#include "platform/fsevents/FileSystemEventProtocol.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/fsevents/FolderChanges.h"
#include "platform/fswatch/InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;
namespace Flag = FileSystemEventFlag;

namespace {

// Keeps the events in the order they came. The stream adds to the list from its worker while the
// test reads it, so each access takes the lock.
class RecordingDelegate : public FileSystemEventProtocol {
public:
    void fileSystemEvent(const FileSystemEvent& event, FileSystemEventStream*) override
    {
        std::lock_guard guard(_lock);
        _events.push_back(event);
        _changed.notify_all();
    }
    // Returns a copy, which the test can walk without the lock while more events come in.
    std::vector<FileSystemEvent> events()
    {
        std::lock_guard guard(_lock);
        return _events;
    }
    // Waits up to 10 s for an event of the path.
    bool waitFor(const QString& path, quint32 flags = Flag::None)
    {
        std::unique_lock guard(_lock);
        // The whole list is searched, so an event that came before the call counts, and nothing is
        // used up: a second wait for the same path and flags returns at once. Flags must be equal,
        // so a rescan request does not pass for a plain change.
        return _changed.wait_for(guard, 10s, [&] {
            return std::any_of(_events.begin(), _events.end(),
                               [&](const FileSystemEvent& e) { return e.evPath() == path && e.evFlag() == flags; });
        });
    }
    // Counts events with any flags and does not wait, so it says something only after a waitFor
    // has shown that the events in question are in.
    qsizetype countFor(const QString& path)
    {
        std::lock_guard guard(_lock);
        return std::count_if(_events.begin(), _events.end(), [&](const FileSystemEvent& e) { return e.evPath() == path; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<FileSystemEvent> _events;
};

QStringList pathsOf(const std::vector<FileSystemEvent>& events)
{
    QStringList paths;
    for (const FileSystemEvent& event : events)
        paths.append(event.evPath());
    return paths;
}

// --- Coalescing, on injected time ---------------------------------------------------------------

TEST(FileSystemEventCoalescerTest, FirstChangeOfAQuietPeriodIsDueAtOnceLaterOnesAfterTheLatency)
{
    // The coalescer is told the time in each call, so an invented time does: the test never sleeps
    // and does not depend on the machine's load.
    const auto t0 = std::chrono::steady_clock::time_point(100s);
    FileSystemEventCoalescer coalescer(4000ms);
    // With nothing collected there is no due time at all.
    EXPECT_FALSE(coalescer.dueTime());

    coalescer.add(u"/a"_qs, Flag::None, t0);
    EXPECT_EQ(coalescer.dueTime(), t0);
    EXPECT_EQ(coalescer.take(t0).size(), 1u);

    // A burst right after a report waits for the latency, and each folder comes once.
    coalescer.add(u"/b"_qs, Flag::None, t0 + 100ms);
    coalescer.add(u"/c"_qs, Flag::None, t0 + 200ms);
    coalescer.add(u"/b"_qs, Flag::MustScanSubDirs, t0 + 300ms);
    // Counted from the last report, t0, and not from the changes: latency after the newest one
    // would give t0 + 4300 ms. Further changes therefore cannot put a report off again and again.
    EXPECT_EQ(coalescer.dueTime(), t0 + 4000ms);
    const auto batch = coalescer.take(t0 + 4000ms);
    ASSERT_EQ(batch.size(), 2u);
    // The second add of /b changes its flags but not its place: it stays ahead of /c, which came
    // between the two.
    EXPECT_EQ(batch[0], std::make_pair(u"/b"_qs, Flag::MustScanSubDirs));
    EXPECT_EQ(batch[1], std::make_pair(u"/c"_qs, Flag::None));

    // Quiet for longer than the latency: due at once again.
    coalescer.add(u"/d"_qs, Flag::None, t0 + 9000ms);
    // The last report was at t0 + 4000 ms, so its latency ran out at t0 + 8000 ms; a change at
    // 9000 has nothing left to wait for.
    EXPECT_EQ(coalescer.dueTime(), t0 + 9000ms);
}

// --- Which folders an inotify event changes -----------------------------------------------------

TEST(FolderChangesTest, EventsMapToTheirFolders)
{
    const QStringList roots{u"/w"_qs};
    using P = std::vector<std::pair<QString, quint32>>;
    struct Row {
        const char* name;
        WatchEvent event;
        P expected;
    };
    // A change is charged to the folder that holds the entry, so /w/x/f gives /w/x. A Moved event
    // has the new path first and the old one second, while the result names the old folder first.
    // A deleted folder counts only when it is a root, and an overflow names no path, so the root
    // itself has to be scanned again.
    const Row rows[] = {
        {"created file", {WatchEventKind::Created, u"/w/x/f"_qs}, P{{u"/w/x"_qs, Flag::None}}},
        {"attribute change", {WatchEventKind::AttributesChanged, u"/w/f"_qs}, P{{u"/w"_qs, Flag::None}}},
        {"rename across folders", {WatchEventKind::Moved, u"/w/b/f"_qs, u"/w/a/f"_qs},
         P{{u"/w/a"_qs, Flag::None}, {u"/w/b"_qs, Flag::None}}},
        {"watched path deleted", {WatchEventKind::FolderDeleted, u"/w"_qs, {}, true}, P{{u"/w"_qs, Flag::RootChanged}}},
        {"inner folder deleted", {WatchEventKind::FolderDeleted, u"/w/x"_qs, {}, true}, P{}},
        {"queue overflow", {WatchEventKind::Overflow}, P{{u"/w"_qs, Flag::MustScanSubDirs}}},
        {"unwatchable folder", {WatchEventKind::WatchFailed, u"/w/x"_qs, {}, true, 28},
         P{{u"/w/x"_qs, Flag::MustScanSubDirs}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(folderChangesFor(row.event, roots), row.expected) << row.name;
}

// --- Events and the stream's delivery -----------------------------------------------------------

TEST(FileSystemEventTest, DictionaryFormRoundTrips)
{
    // The identifier is 2^40 - 1, too large for 32 bits, so a narrowing on the way through the
    // dictionary would show. The description prints in decimal: 0x21 becomes 33.
    const FileSystemEvent event(0xFFFFFFFFFFull, u"/home/u/Pictures"_qs, 0x21);
    const QVariantMap dict = event.asDict();
    EXPECT_EQ(dict.value(u"evPath"_qs).toString(), u"/home/u/Pictures"_qs);
    const FileSystemEvent back(dict);
    EXPECT_EQ(back.evId(), 0xFFFFFFFFFFull);
    EXPECT_EQ(back.evPath(), u"/home/u/Pictures"_qs);
    EXPECT_EQ(back.evFlag(), 0x21u);
    EXPECT_EQ(back.description(), u"FS Event- evID= 1099511627775, evPath= /home/u/Pictures, evFlag= 33"_qs);
}

TEST(FileSystemEventStreamTest, PastEventIdKeepsAMillionEventsOfHistory)
{
    // The result is the identifier less 1000000. Below that the unsigned subtraction would wrap
    // round to a huge number, so 10 is given instead; at exactly 1000000 the difference is 0 and
    // stands.
    EXPECT_EQ(FileSystemEventStream::getPastEventID(999999), 10u);
    EXPECT_EQ(FileSystemEventStream::getPastEventID(0), 10u);
    EXPECT_EQ(FileSystemEventStream::getPastEventID(1000000), 0u);
    EXPECT_EQ(FileSystemEventStream::getPastEventID(5000000), 4000000u);
}

TEST(FileSystemEventStreamTest, DelegateGetsEachEventInBatchOrderWithoutExcludedOrTrailingSlash)
{
    FileSystemEventStream stream;
    RecordingDelegate delegate;
    stream.setDelegate(&delegate);
    stream.setPathsToExclude({u"/proc/"_qs, u"/tmp/skip/"_qs});
    // Paths, flags and identifiers are three lists tied by index. Exclusions match as prefixes,
    // which drops the second and fourth items, and those left must keep their own values: 1 and
    // 10, 3 and 30, 5 and 50. The closing slash is cut from a path, except from "/", which would
    // be left empty.
    stream.tellDelegate({u"/home/u/Pictures/"_qs, u"/proc/1"_qs, u"/"_qs, u"/tmp/skip/x"_qs, u"/b"_qs},
                        {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
    // Read without waiting, as tellDelegate calls the delegate before it returns.
    const auto events = delegate.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(pathsOf(events), QStringList({u"/home/u/Pictures"_qs, u"/"_qs, u"/b"_qs}));
    EXPECT_EQ(events[0].evFlag(), 1u);
    EXPECT_EQ(events[0].evId(), 10u);
    EXPECT_EQ(events[1].evFlag(), 3u);
    EXPECT_EQ(events[1].evId(), 30u);
    EXPECT_EQ(events[2].evFlag(), 5u);
    EXPECT_EQ(events[2].evId(), 50u);
}

TEST(FileSystemEventStreamTest, DefaultsAndDescription)
{
    FileSystemEventStream stream;
    EXPECT_FALSE(stream.isActive());
    EXPECT_EQ(stream.latency(), 4.0);
    EXPECT_EQ(stream.startEventID(), ~quint64(0));
    EXPECT_EQ(stream.pathsToExclude(), QStringList({u"/proc/"_qs, u"/sys/"_qs}));
    EXPECT_EQ(stream.description(), u"FS event stream - watchedPaths = (), excludedPaths = (/proc/, /sys/)"_qs);
}

TEST(FileSystemEventStreamTest, StartWithNoPathsStaysInactive)
{
    FileSystemEventStream stream;
    // An empty list is refused rather than taken as a watch on nothing: the handle stays 0, and a
    // flush has no stream to act on.
    EXPECT_FALSE(stream.start({}));
    EXPECT_FALSE(stream.isActive());
    EXPECT_EQ(stream.evStream(), 0u);
    EXPECT_FALSE(stream.flushAsync());
}

TEST(FileSystemEventStreamTest, OnThreadOperationsRefuseOtherThreads)
{
    QTemporaryDir dir;
    FileSystemEventStream stream;
    // This is the test's thread and not the stream's own, so the call must have no effect, which
    // shows only in isActive.
    stream.startOnThread({dir.path()});
    EXPECT_FALSE(stream.isActive());
}

class LiveStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // The tests watch w or folders in it; "other" lies beside it, for changes that must not be
        // reported.
        ASSERT_TRUE(QDir().mkpath(path(u"w/a"_qs)));
        ASSERT_TRUE(QDir().mkpath(path(u"w/b"_qs)));
        ASSERT_TRUE(QDir().mkpath(path(u"other"_qs)));
        watcher = InotifyWatcher::create();
        ASSERT_NE(watcher, nullptr);
        stream = std::make_unique<FileSystemEventStream>(watcher.get());
        stream->setDelegate(&delegate);
    }
    QString path(const QString& relative) const { return _dir.path() + u'/' + relative; }
    void touch(const QString& relative)
    {
        // Making, writing and closing one file gives several inotify events, all charged to the
        // folder that holds it, so even a single touch needs coalescing to end as one report.
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Members go in reverse order: the stream first, while the delegate and the watcher it points
    // to still exist, and the folder last. New members must keep to that.
    QTemporaryDir _dir;
    std::unique_ptr<InotifyWatcher> watcher;
    RecordingDelegate delegate;
    std::unique_ptr<FileSystemEventStream> stream;
};

TEST_F(LiveStreamTest, BurstIsOneEventPerFolderWithinTheLatency)
{
    stream->setLatency(0.5);
    // Made before the start, so that its own creation is not a change of w.
    ASSERT_TRUE(QDir().mkpath(path(u"w/marker"_qs)));
    ASSERT_TRUE(stream->start({path(u"w"_qs)}));
    EXPECT_NE(stream->evStream(), 0u);

    // The first change of a quiet period comes at once; the burst behind it is collected.
    touch(u"w/first"_qs);
    // This report starts the latency: the 40 files written next are collected for up to 0.5 s and
    // not reported one by one.
    ASSERT_TRUE(delegate.waitFor(path(u"w"_qs)));
    for (int i = 0; i < 20; ++i) {
        touch(u"w/a/f%1"_qs.arg(i));
        touch(u"w/b/f%1"_qs.arg(i));
    }
    touch(u"other/unwatched"_qs);
    ASSERT_TRUE(delegate.waitFor(path(u"w/a"_qs)));
    ASSERT_TRUE(delegate.waitFor(path(u"w/b"_qs)));
    // The kernel queues a later change behind the burst, and the stream reports in that order:
    // once the marker is in, so is any report the burst would still have made.
    touch(u"w/marker/m"_qs);
    ASSERT_TRUE(delegate.waitFor(path(u"w/marker"_qs)));

    // No count is checked for w itself, because the events of w/first may fall on both sides of
    // the immediate report and so give a second one.
    EXPECT_EQ(delegate.countFor(path(u"w/a"_qs)), 1);
    EXPECT_EQ(delegate.countFor(path(u"w/b"_qs)), 1);
    EXPECT_EQ(delegate.countFor(path(u"other"_qs)), 0);
    const auto events = delegate.events();
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GT(events[i].evId(), events[i - 1].evId()) << "identifiers rise in report order";
    EXPECT_EQ(stream->description(),
              u"FS event stream - watchedPaths = (%1), excludedPaths = (/proc/, /sys/)"_qs.arg(path(u"w"_qs)));
}

TEST_F(LiveStreamTest, FlushReportsWithoutWaitingForTheLatency)
{
    stream->setLatency(3600);
    ASSERT_TRUE(stream->start({path(u"w"_qs)}));
    touch(u"w/first"_qs);
    // Uses up the immediate report of the quiet period. From here on a change is held for 3600 s,
    // far beyond the 10 s that waitFor allows, so only the flush can bring the next one.
    ASSERT_TRUE(delegate.waitFor(path(u"w"_qs)));
    // The file's last event marks that all of its events have reached the stream: the watcher
    // hands each batch to the stream's subscription, queued for the stream's worker, before this
    // later one, and the flush is queued behind it.
    std::mutex lock;
    std::condition_variable arrived;
    bool written = false;
    const QString held = path(u"w/a/held"_qs);
    const auto marker = watcher->subscribe([&](const std::vector<WatchEvent>& events) {
        for (const WatchEvent& event : events) {
            if (event.kind == WatchEventKind::Written && event.path == held) {
                // The callback does not run on the test's thread, so the flag is set under the
                // lock that the wait below uses.
                std::lock_guard guard(lock);
                written = true;
                arrived.notify_all();
            }
        }
    });
    touch(u"w/a/held"_qs);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(arrived.wait_for(guard, 10s, [&] { return written; }));
    }
    // The callback refers to local variables of this test, so its subscription ends before they
    // do.
    watcher->unsubscribe(marker);
    // Held for an hour unless flushed.
    EXPECT_TRUE(stream->flushSync());
    ASSERT_TRUE(delegate.waitFor(path(u"w/a"_qs)));
    EXPECT_EQ(delegate.countFor(path(u"w/a"_qs)), 1);
}

TEST_F(LiveStreamTest, OverflowAsksForARescanOfEveryWatchedPath)
{
    stream->setLatency(0.05);
    ASSERT_TRUE(stream->start({path(u"w/a"_qs), path(u"w/b"_qs)}));
    // Injected, since filling the kernel's queue for real would take a flood of events. One
    // overflow has to give one request for each of the two watched paths.
    watcher->injectOverflowForTesting();
    EXPECT_TRUE(delegate.waitFor(path(u"w/a"_qs), Flag::MustScanSubDirs));
    EXPECT_TRUE(delegate.waitFor(path(u"w/b"_qs), Flag::MustScanSubDirs));
}

TEST_F(LiveStreamTest, ExcludedFoldersAreNeitherWatchedNorReported)
{
    stream->setLatency(0.05);
    // Set before the start, where the watches are made. The entry ends in a slash and yet covers
    // the folder w/b itself, not just what is in it.
    stream->setPathsToExclude({path(u"w/b/"_qs)});
    ASSERT_TRUE(stream->start({path(u"w"_qs)}));
    EXPECT_FALSE(watcher->isWatched(path(u"w/b"_qs)));
    touch(u"w/b/hidden"_qs);
    // Written after the hidden file, so once this change is reported, one of w/b would have been
    // in as well.
    touch(u"w/a/seen"_qs);
    ASSERT_TRUE(delegate.waitFor(path(u"w/a"_qs)));
    EXPECT_EQ(delegate.countFor(path(u"w/b"_qs)), 0);
}

TEST_F(LiveStreamTest, DeletedWatchedPathIsARootChange)
{
    stream->setLatency(0.05);
    ASSERT_TRUE(stream->start({path(u"w/a"_qs)}));
    // The parent w is not watched here, so the news can come only from the folder's own watch.
    ASSERT_TRUE(QDir(path(u"w/a"_qs)).removeRecursively());
    EXPECT_TRUE(delegate.waitFor(path(u"w/a"_qs), Flag::RootChanged));
}

TEST_F(LiveStreamTest, StopEndsTheWatchAndRestartMakesANewOne)
{
    stream->setLatency(0.05);
    ASSERT_TRUE(stream->start({path(u"w"_qs)}));
    // Kept to show that a restart gets another handle, by which a late batch of the old watch can
    // be told from the new ones.
    const quint64 first = stream->evStream();
    EXPECT_TRUE(stream->stop());
    EXPECT_FALSE(stream->isActive());
    // The stream is this watcher's only user, so stopping it must leave no watch behind.
    EXPECT_EQ(watcher->watchCount(), 0);
    ASSERT_TRUE(stream->start({path(u"w"_qs)}));
    EXPECT_NE(stream->evStream(), first);
    // A batch carrying the old watch's handle is dropped.
    FileSystemEventStreamCallback(stream.get(), first, {path(u"w"_qs)}, {0}, {1});
    EXPECT_EQ(delegate.countFor(path(u"w"_qs)), 0);
    // Final, unlike stop: a start after it is refused.
    stream->shutdown();
    EXPECT_FALSE(stream->isActive());
    EXPECT_FALSE(stream->start({path(u"w"_qs)}));
}

} // namespace
