// Path-tree benchmark: the walks up the tree that every document's path and every folder filter
// make, on the real tree. A tree of photo folders is built in memory (nothing on disk is read);
// then T reader threads each walk every file's node P times, either rebuilding its full path or
// asking whether it lies below its year folder. With the churn on, one more thread meanwhile adds
// a folder of files beside the readers' folders and lets it go again, a fixed number of rounds, as
// a "scan the subfolders" event does: the same work in every build, timed with the readers.
// Each case runs in a process of its own and prints wall and CPU time (user + sys, all threads),
// CPU per walk, peak resident memory and the load average when it ended. Prints figures; never
// fails.
//
//   bench_path_tree [--files N] [--passes P] [--churn-rounds R]

#include "support/BenchOptions.h"
#include "support/BenchThreads.h"
#include "support/BenchUsage.h"

#include "documents/ZBPathCache.h"
#include "platform/fsevents/FileSystemEventFlags.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QString kTop = u"/home/bench/Pictures"_qs;
constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerYear = 50;

// /home/bench/Pictures/<year>/<year>-<folder>/IMG_<n>.jpg, as a camera import lays them out.
QString filePath(int file)
{
    const int folder = file / kFilesPerFolder;
    const int year = 2000 + folder / kFoldersPerYear;
    return QStringLiteral("%1/%2/%2-%3/IMG_%4.jpg")
        .arg(kTop)
        .arg(year)
        .arg(folder % kFoldersPerYear, 3, 10, QLatin1Char('0'))
        .arg(file, 6, 10, QLatin1Char('0'));
}

void churn(int rounds)
{
    const QString folder = kTop + u"/incoming"_qs;
    for (int round = 0; round < rounds; ++round) {
        for (int file = 0; file < kFilesPerFolder; ++file)
            ZBPathCache::addPath(folder + QStringLiteral("/batch/IMG_%1.jpg").arg(file));
        ZBPathCache::root()->fileSystemEvent(folder, FileSystemEventFlag::MustScanSubDirs);
    }
}

void runCase(const QByteArray& walk, int files, int passes, int readers, int churnRounds)
{
    std::vector<ZBPathCacheRef> nodes;
    std::vector<ZBPathCacheRef> years;
    nodes.reserve(size_t(files));
    for (int file = 0; file < files; ++file) {
        nodes.push_back(ZBPathCache::addPath(filePath(file)));
        years.push_back(nodes.back()->parent()->parent());
    }
    const bool paths = walk == "path";
    std::atomic<long> total{0};
    const WallCpu figures = measureWallCpu([&] {
        runOnThreads(
            readers,
            [&] {
                long sum = 0;
                for (int pass = 0; pass < passes; ++pass) {
                    for (size_t i = 0; i < nodes.size(); ++i)
                        sum += paths ? nodes[i]->path().size() : nodes[i]->hasParent(years[i].get());
                }
                total += sum;
            },
            churnRounds > 0 ? std::function<void()>([&] { churn(churnRounds); }) : nullptr);
    });
    const double walks = double(files) * passes * readers;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("  %6.0f ms wall  %7.0f ms cpu  %6.1f ns cpu/walk  peak %7ld kB  load %.2f %.2f %.2f  (sum %ld)\n",
                figures.wallS * 1000, figures.cpuS * 1000, figures.cpuS * 1e9 / walks, peakRssKb(), load[0], load[1],
                load[2], total.load());
}

} // namespace

int main(int argc, char** argv)
{
    const int files = benchOption(argc, argv, "--files", "100000").toInt();
    const int passes = benchOption(argc, argv, "--passes", "10").toInt();
    const int churnRounds = benchOption(argc, argv, "--churn-rounds", "2000").toInt();
    const QByteArray walk = benchOption(argc, argv, "--case");
    if (!walk.isEmpty()) {
        runCase(walk, files, passes, benchOption(argc, argv, "--readers", "1").toInt(),
                benchOption(argc, argv, "--churn", "0") == "1" ? churnRounds : 0);
        return 0;
    }
    std::printf("path tree: %d files, %d passes per reader, churn of %d rounds of %d files; node %zu B\n", files,
                passes, churnRounds, kFilesPerFolder, sizeof(ZBPathCache));
    for (const char* churnOn : {"0", "1"}) {
        for (const char* readers : {"1", "4"}) {
            for (const char* name : {"path", "ancestry"}) {
                std::printf("%-8s readers %s, churn %s\n", name, readers, churnOn);
                std::fflush(stdout);
                runProcess({argv[0], "--files", std::to_string(files), "--passes", std::to_string(passes),
                            "--churn-rounds", std::to_string(churnRounds), "--case", name, "--readers", readers,
                            "--churn", churnOn},
                           false);
            }
        }
    }
    return 0;
}
