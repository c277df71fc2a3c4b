// The main thread's hits on a thumbnail cache while its queue's workers store decoded photos in it.
// A hit is what a wheel slot does each time it is filled: imageForURL of a cached thumbnail (keys
// made, the lock taken, the stamp renewed). Beside it, 8 workers each decode 12-megapixel JPEGs
// one after another into the same cache, as arrivals of large images do on a worker thread.
// Each round runs every case:
//   hits alone                          no workers: what a hit costs by itself;
//   8 decoders, decode outside lock     the cache as it is: bytes decoded first, then stored under
//                                       the lock;
//   8 decoders, decode under lock       the same work with each decode done holding the cache's
//                                       lock (then stored under it), as a cache that decodes under
//                                       its lock does.
// A hit during which the main thread went to sleep (a voluntary context switch: the lock was held
// by a decoder) is a wait for the lock. Each case hits for a fixed time and prints the hits made,
// the hit's median, 99.9th percentile and longest wall time (the longest also holds the main
// thread's preemptions: 9 threads share 8 cores), the hits that waited for the lock and the
// longest of them, the decodes done, the case's wall time beside the process's CPU time, and the
// resident memory at its end.
//
//   bench_client_image_cache [--folder DIR] [--photos N] [--seconds S] [--rounds R]

#include "BenchJpegs.h"
#include "support/BenchOptions.h"
#include "support/BenchSpread.h"
#include "support/BenchUsage.h"

#include "clientimages/VKImageCache.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDecoders = 8;
const QString kHitPath = QStringLiteral("di/doc/bench/hit.jpg");
const QSizeF kThumbnailSize(200, 200);

// The thumbnail cache, able to decode under its own lock for comparison.
class BenchImageCache final : public VKImageCache {
public:
    static std::shared_ptr<BenchImageCache> make() { return std::shared_ptr<BenchImageCache>(new BenchImageCache); }
    std::atomic<bool> decodeUnderLock{false};

protected:
    QImage imageFromData(const QByteArray& data) const override
    {
        if (!decodeUnderLock.load())
            return VKImageCache::imageFromData(data);
        const std::lock_guard<std::mutex> guard(syncObject());
        return VKImageCache::imageFromData(data);
    }

private:
    BenchImageCache()
        : VKImageCache(nullptr)
    {
    }
};

// An arrival as the queue hands it to the cache: the record of url holding bytes.
void arrive(ZBClientImageCache& cache, const QString& url, const QByteArray& bytes)
{
    const auto record = std::make_shared<ZBQueueRequest>(url);
    record->setData(bytes);
    cache.requestSucceeded(record);
}

QByteArray thumbnailBytes()
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct CaseFigures {
    long hits = 0;
    double medianUs = 0;
    double p999Us = 0;
    double longestUs = 0;
    long lockBusy = 0;          // hits that slept until a decoder let the lock go
    double longestWaitUs = 0;   // the longest of their waits
    int decodes = 0;
    double wallS = 0;
    double cpuS = 0;
    long rssKb = 0;
};

CaseFigures runCase(BenchImageCache& cache, const std::vector<QByteArray>& photos, int decoders, double seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<int> decodes{0};
    std::atomic<int> nextPhoto{0};
    std::vector<double> hitUs;
    hitUs.reserve(size_t(seconds * 4e6));
    CaseFigures figures;
    const auto decode = [&] {
        // One entry per worker, replaced at each arrival: the cache's memory stays that of 8 photos.
        const QString url = QStringLiteral("di/doc/bench/photo-%1.jpg.4000.3000.jpg").arg(nextPhoto.fetch_add(1));
        for (size_t i = 0; !stop.load(); ++i) {
            arrive(cache, url, photos[i % photos.size()]);
            decodes.fetch_add(1);
        }
    };
    const auto hit = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        long missed = 0;
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        long sleeps = usage.ru_nvcsw;
        while (std::chrono::steady_clock::now() < until) {
            const auto start = std::chrono::steady_clock::now();
            const QImage image = cache.imageForURL(kHitPath, kThumbnailSize, QStringLiteral("png"), {}, 1.0f);
            const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            hitUs.push_back(took);
            // A voluntary switch of the main thread: it went to sleep, and the only sleep in a
            // hit is the wait for the cache's lock. A preemption counts as involuntary.
            getrusage(RUSAGE_THREAD, &usage);
            if (usage.ru_nvcsw != sleeps) {
                sleeps = usage.ru_nvcsw;
                ++figures.lockBusy;
                figures.longestWaitUs = std::max(figures.longestWaitUs, took);
            }
            missed += image.width() != 200;
        }
        stop.store(true);
        if (missed)
            std::printf("  (%ld lookups missed the thumbnail)\n", missed);
    };
    const WallCpu spent = measureWallCpu([&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < decoders; ++t)
            workers.emplace_back(decode);
        hit();
        for (std::thread& worker : workers)
            worker.join();
    });
    figures.hits = long(hitUs.size());
    std::sort(hitUs.begin(), hitUs.end());
    if (!hitUs.empty()) {
        figures.medianUs = hitUs[hitUs.size() / 2];
        figures.p999Us = hitUs[std::min(hitUs.size() - 1, size_t(double(hitUs.size()) * 0.999))];
        figures.longestUs = hitUs.back();
    }
    figures.decodes = decodes.load();
    figures.wallS = spent.wallS;
    figures.cpuS = spent.cpuS;
    figures.rssKb = residentKb();
    return figures;
}

void printCase(const char* name, const CaseFigures& f)
{
    std::printf("  %-34s hits %8ld  hit median %6.3f us  p99.9 %8.3f us  longest %10.1f us  waited %6ld"
                "  longest wait %10.1f us  decodes %4d  wall %5.2f s  cpu %6.2f s  RSS %7ld KB\n",
                name, f.hits, f.medianUs, f.p999Us, f.longestUs, f.lockBusy, f.longestWaitUs, f.decodes, f.wallS,
                f.cpuS, f.rssKb);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(benchOption(argc, argv, "--folder", "/tmp/images/bench-client-images"));
    const int photoCount = benchOption(argc, argv, "--photos", "16").toInt();
    const double seconds = benchOption(argc, argv, "--seconds", "3").toDouble();
    const int rounds = benchOption(argc, argv, "--rounds", "3").toInt();

    std::vector<QByteArray> photos;
    for (const QString& path : benchJpegs(folder, photoCount)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            photos.push_back(file.readAll());
    }
    if (photos.empty() || int(photos.size()) < photoCount) {
        std::printf("could not make the photos in %s\n", qPrintable(folder));
        return 1;
    }

    const auto cache = BenchImageCache::make();
    arrive(*cache, ZBClientImageCache::keysForURL(kHitPath, kThumbnailSize, "png").first(), thumbnailBytes());
    std::printf("client image cache benchmark: %d photos of 4000 by 3000 (JPEG, %lld KB each on average), "
                "%d decoders, %.1f s a case, %d rounds, %d cores, load %.2f\n",
                photoCount, (long long)(photos.front().size() / 1024), kDecoders, seconds, rounds,
                std::thread::hardware_concurrency(), loadAverage());

    struct Case {
        const char* name;
        int decoders;
        bool underLock;
    };
    const Case cases[] = {
        {"hits alone", 0, false},
        {"8 decoders, decode outside lock", kDecoders, false},
        {"8 decoders, decode under lock", kDecoders, true},
    };
    std::map<std::string, std::vector<CaseFigures>> all;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d (load %.2f)\n", round + 1, loadAverage());
        for (const Case& c : cases) {
            cache->decodeUnderLock.store(c.underLock);
            const CaseFigures figures = runCase(*cache, photos, c.decoders, seconds);
            printCase(c.name, figures);
            all[c.name].push_back(figures);
        }
    }
    std::printf("over %d rounds, median [lowest, highest]; load now %.2f, peak RSS %ld KB\n", rounds, loadAverage(),
                peakRssKb());
    for (const Case& c : cases) {
        std::vector<double> median, longest, decodes;
        for (const CaseFigures& f : all[c.name]) {
            median.push_back(f.medianUs);
            longest.push_back(f.longestWaitUs);
            decodes.push_back(f.decodes / f.wallS);
        }
        const Spread m = spreadOf(median), l = spreadOf(longest), d = spreadOf(decodes);
        std::printf("  %-34s hit %6.3f [%6.3f, %6.3f] us  longest lock wait %10.1f [%10.1f, %10.1f] us"
                    "  decodes %5.1f [%5.1f, %5.1f] /s\n",
                    c.name, m.median, m.low, m.high, l.median, l.low, l.high, d.median, d.low, d.high);
    }
    return 0;
}
