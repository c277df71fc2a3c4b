// Time from a tag write (the tag store's extended attribute, a binary property list) to the
// change arriving on the metadata index's change feed, with the live updater attached. Goal: under
// 1 s. Prints figures; never fails.
//
// bench_mdlive [files=5000] [writes=50]

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/live/MDLiveUpdater.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The attribute on disk carries a prefix that the index's key lacks: the observer below looks the
// same tags up as kMDItemXVUserTags.
const QString kTagsAttribute = QStringLiteral("com.apple.metadata:kMDItemXVUserTags");

// Puts 100 files in each folder, making the folder at the first file of each hundred because
// opening a file does not create its parent. File 250 lands in f2.
void makeTree(const QString& root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.txt").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("some text");
    }
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;
    const int writes = argc > 2 ? std::max(1, atoi(argv[2])) : 50;

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    makeTree(root, files);

    MDIndex::Options options;
    options.roots = {root};
    options.storeFolder = dir.path() + QStringLiteral("/store");
    MDIndex index(options);

    // The lock guards the three variables below, which the write loop sets and the observer reads.
    std::mutex lock;
    std::condition_variable arrived;
    QString waitingFor;
    QString expectedTag;
    bool seen = false;
    index.addObserver([&](const MDIndexChanges& changes) {
        std::lock_guard guard(lock);
        for (const MDItemRef& item : changes.changed) {
            // The path alone is not enough: with more writes than files the same file comes up
            // again, and a late change from an earlier write must not count for this one.
            if (item->path() == waitingFor
                && item->valueForAttribute(QStringLiteral("kMDItemXVUserTags")).toStringList().contains(expectedTag)) {
                seen = true;
                arrived.notify_all();
            }
        }
    });

    MDLiveUpdater updater(index);
    const auto watchStart = Clock::now();
    if (!updater.start()) {
        std::printf("bench_mdlive: no inotify watcher here\n");
        return 0;
    }
    const double watchMs = std::chrono::duration<double, std::milli>(Clock::now() - watchStart).count();
    index.start();
    index.waitUntilReady(600s);

    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < writes; ++i) {
        // Steps of 37 spread the writes over the folders, and the division by 100 must match
        // makeTree: i = 3 gives f1/file111.txt.
        const QString file = root + QStringLiteral("/f%1/file%2.txt").arg((i * 37 % files) / 100).arg(i * 37 % files);
        const QString tag = QStringLiteral("tag%1").arg(i);
        const QByteArray plist = PropertyList::encode(QVariant(QStringList{tag, QStringLiteral("red")}));
        {
            // Set before the write, so even an immediate change finds its target. The block ends
            // the lock before the sleep, leaving the observer free to run.
            std::lock_guard guard(lock);
            waitingFor = file;
            expectedTag = tag;
            seen = false;
        }
        // Apart from the previous write by more than the kernel's ctime tick, as real tag edits are.
        std::this_thread::sleep_for(20ms);
        const auto start = Clock::now();
        ExtendedAttributes::set(file, kTagsAttribute, plist);
        std::unique_lock guard(lock);
        // The predicate catches a change that arrived before the wait began. A write that times
        // out is counted as lost and stays out of the percentiles.
        if (!arrived.wait_for(guard, 5s, [&] { return seen; })) {
            ++lost;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    std::printf("bench_mdlive: %d files indexed, %d tag writes, watches set up in %.1f ms\n", files, writes, watchMs);
    // percentile needs at least one value.
    if (latencies.empty()) {
        std::printf("  no tag write reached the change feed within 5 s (%d lost)\n", lost);
        return 0;
    }
    std::printf("  tag write -> change feed: median %.1f ms, p90 %.1f ms, max %.1f ms (goal < 1000 ms; %.3f of goal)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0),
                percentile(latencies, 1.0) / 1000.0);
    if (lost > 0)
        std::printf("  %d writes did not reach the feed within 5 s\n", lost);
    return 0;
}
