// "image" replies of the running server through the road a browser window uses: the in-process
// request queue, its transport to the server thread, the image command and the thumbnail-data
// cache. Over a temporary home of generated photo-like JPEGs, in one run:
//
//   1. the thumbnailer alone on the files, the way the render queue calls it, on as many threads as
//      the render queue has, each thumbnail then encoded as the cache encodes it (equal work to 2);
//   2. first-time replies: every thumbnail asked for once through the queue, which asks again on
//      the busy mark until each is rendered (the shared thumbnail folder emptied first, so no
//      render is read back from step 1);
//   3. replies for the same thumbnails, now in the thumbnail-data cache, through the queue, round
//      after round (goal: at least 2,000 replies a second);
//   4. the same replies asked of the server directly on its thread, without the queue: what the
//      transport costs is the difference.
//
// Every case prints wall time, CPU time (user + sys of the whole process) and the rate; the end
// prints the ratio of step 2 to step 1 and the peak resident memory.
//
//   bench_images [--tree DIR] [--count N] [--size WxH] [--rounds N]

#include "BenchJpegs.h"

#include "support/BenchHome.h"
#include "support/BenchUsage.h"
#include "support/BenchWait.h"

#include "foundation/SystemInfo.h"
#include "images/ZBImageUtils.h"
#include "platform/threads/PerformOnThread.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/WiredLibraries.h"
#include "thumbnailqueue/QuickLookBackend.h"
#include "thumbnailqueue/ZBImageCache.h"
#include "thumbnailqueue/ZBQuickLook.h"

#include <QDir>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const QSizeF kBox(200, 200);
constexpr float kCacheJPEGQuality = 0.6f;   // what the thumbnail-data cache encodes at

struct Options {
    QString tree = QStringLiteral("/tmp/images/bench-server-images");
    int count = 200;
    QSize size{2000, 1500};
    int rounds = 20;
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--tree") == 0)
            options.tree = value;
        else if (std::strcmp(argv[i], "--count") == 0)
            options.count = qMax(1, value.toInt());
        else if (std::strcmp(argv[i], "--rounds") == 0)
            options.rounds = qMax(1, value.toInt());
        else if (std::strcmp(argv[i], "--size") == 0 && value.contains(u'x'))
            options.size = QSize(value.section(u'x', 0, 0).toInt(), value.section(u'x', 1, 1).toInt());
    }
    return options;
}

// Counts the replies of one batch; the main thread waits for all of them while running its events.
class BatchClient : public ZBRequestQueueClient {
public:
    void requestSucceeded(const ZBQueueRequestRef& request) override { finish(request->data().size() > 1); }
    void requestFailed(const ZBQueueRequestRef&) override { finish(false); }

    void expect(int count)
    {
        std::lock_guard lock(_lock);
        _expected = count;
        _arrived = 0;
        _bad = 0;
    }
    // The replies that were not an image.
    int waitForAll()
    {
        std::unique_lock lock(_lock);
        while (_arrived < _expected) {
            _done.wait_for(lock, std::chrono::milliseconds(1));
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
        }
        return _bad;
    }

private:
    void finish(bool image)
    {
        std::lock_guard lock(_lock);
        ++_arrived;
        _bad += image ? 0 : 1;
        if (_arrived >= _expected)
            _done.notify_all();
    }
    std::mutex _lock;
    std::condition_variable _done;
    int _expected = 0;
    int _arrived = 0;
    int _bad = 0;
};

struct Figures {
    double wall = 0;
    double cpu = 0;
    int replies = 0;
};

void print(const char* label, const Figures& f, int failures)
{
    std::printf("%-44s %6d replies  wall %8.1f ms  cpu %8.1f ms  %9.1f /s  (cpu %.3f ms each)%s\n", label,
                f.replies, f.wall * 1000, f.cpu * 1000, f.replies / f.wall, f.cpu * 1000 / f.replies,
                failures ? qPrintable(QStringLiteral("  %1 NOT IMAGES").arg(failures)) : "");
}

template <typename Work>
Figures timed(int replies, Work work)
{
    const double cpu = cpuSeconds();
    const double wall = wallSeconds();
    work();
    return {wallSeconds() - wall, cpuSeconds() - cpu, replies};
}

QStringList urlsOf(const QStringList& files)
{
    QStringList urls;
    for (const QString& file : files)
        urls.append("di/doc" + QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) + ".200.200.jpg");
    return urls;
}

// One batch through the in-process queue: every URL submitted at once, as a wheel filling its slots.
int throughQueue(const QStringList& urls, const std::shared_ptr<BatchClient>& client)
{
    const auto queue = ZBThreadQueue::inProcessQueue();
    client->expect(int(urls.size()));
    for (const QString& url : urls)
        queue->submitRequest(url, client, 1.0, false, QVariant(), false);
    return client->waitForAll();
}

// The thumbnailer as the render queue calls it, then the cache's encoding, on the queue's width.
int thumbnailerAlone(const QStringList& files, int threads)
{
    const QuickLookBackend backend = QuickLookBackend::standard();
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::atomic<int> failures{0};
    for (const QString& file : files) {
        pool.start([&, file] {
            const QImage image = backend.thumbnail(file, kBox, ZBQuickLook::useIconMode(file, kBox));
            if (ZBImageUtils::createDataForCGImage(image, true, kCacheJPEGQuality).isEmpty())
                failures.fetch_add(1);
        });
    }
    pool.waitForDone();
    return failures.load();
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const QString home = options.tree + "/home";
    QDir().mkpath(home);
    pointHomeAt(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList files = benchJpegs(home + "/Pictures/Bench", options.count, options.size);
    if (files.size() < options.count) {
        std::printf("could not make the images in %s\n", qPrintable(home));
        return 1;
    }
    const QString sharedThumbnails = home + "/.cache/thumbnails";
    QDir(sharedThumbnails).removeRecursively();

    WiredLibraries::wireServer();
    ZBServer::initialzeServerState();
    if (!waitUntil([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); }, 300)) {
        std::printf("the index did not finish its first pass\n");
        return 1;
    }
    ZBServer::runServerOnThread();
    const int width = ZBQuickLook::queueWidth(false, ProcessorCount());
    std::printf("%d JPEGs of %dx%d in %s; thumbnails %gx%g JPEG; render queue %d threads; %d processors\n",
                options.count, options.size.width(), options.size.height(), qPrintable(home), kBox.width(),
                kBox.height(), width, ProcessorCount());

    int failures = 0;
    const Figures alone = timed(options.count, [&] { failures = thumbnailerAlone(files, width); });
    print("1. thumbnailer alone + encode", alone, failures);

    QDir(sharedThumbnails).removeRecursively();
    const QStringList urls = urlsOf(files);
    const auto client = std::make_shared<BatchClient>();
    const Figures first = timed(options.count, [&] { failures = throughQueue(urls, client); });
    print("2. first-time replies through the queue", first, failures);

    int cachedFailures = 0;
    const Figures cached = timed(options.count * options.rounds, [&] {
        for (int round = 0; round < options.rounds; ++round)
            cachedFailures += throughQueue(urls, client);
    });
    print("3. cached replies through the queue", cached, cachedFailures);

    int directFailures = 0;
    const Figures direct = timed(options.count * options.rounds, [&] {
        performOnThread(ZBServer::getServer(), [&] {
            for (int round = 0; round < options.rounds; ++round) {
                for (const QString& url : urls)
                    directFailures += ZBServer::dataForURI("/vq/" + url).size() > 1 ? 0 : 1;
            }
        }, Wait::UntilDone);
    });
    print("4. cached replies on the server thread", direct, directFailures);

    std::printf("first-time replies / thumbnailer alone: wall %.2f  cpu %.2f\n", first.wall / alone.wall,
                first.cpu / alone.cpu);
    std::printf("cached replies through the queue: %.0f /s (goal at least 2000 /s)\n", cached.replies / cached.wall);
    std::printf("resident %ld KB  peak RSS %ld KB\n", residentKb(), peakRssKb());
    ZBServer::shutDownServer();
    return 0;
}
