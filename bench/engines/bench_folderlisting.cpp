// A folder of 10,000 entries listed three ways in one run: the directory reader alone, the folder
// engine (a document per entry, the state's tests, the results published), and the shell tools
// `ls -f | wc -l` and `find -maxdepth 1` for the same folder. Each case runs 5 times (warm cache;
// the engine's first run, which makes the documents, once);
// wall and CPU time (user + sys, the children's for the tools) per run, the engine's ratio to
// `ls -f`, and the peak resident memory. Goal: the engine at most 1.5x `ls -f | wc -l`.

#include "engines/ZBDirectoryListing.h"
#include "engines/ZBFileSearchEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 10000;
constexpr int kRuns = 5;

double cpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <typename Work>
double measure(const char* what, Work work, int runs = kRuns)
{
    const auto wall = Clock::now();
    const double cpu = cpuMilliseconds(RUSAGE_SELF) + cpuMilliseconds(RUSAGE_CHILDREN);
    for (int i = 0; i < runs; ++i)
        work();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wall).count() / runs;
    const double cpuMs = (cpuMilliseconds(RUSAGE_SELF) + cpuMilliseconds(RUSAGE_CHILDREN) - cpu) / runs;
    std::printf("%-44s wall %8.2f ms  cpu %8.2f ms\n", what, wallMs, cpuMs);
    return wallMs;
}

class Nobody : public ZBSearchEngineClient {};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    for (int i = 0; i < kEntries; ++i) {
        const int fd = ::open((folder + "/image" + QByteArray::number(i) + ".jpg").constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    std::printf("folder of %d entries, %d runs each\n", kEntries, kRuns);

    measure("directory reader (getdents64)", [&] { ZBDirectoryListing::directoryContentsAtPath(dir.path()); });
    const QByteArray ls = "ls -f '" + folder + "' | wc -l > /dev/null";
    const double lsMs = measure("ls -f | wc -l", [&] { (void)std::system(ls.constData()); });
    const QByteArray find = "find '" + folder + "' -maxdepth 1 > /dev/null";
    measure("find -maxdepth 1", [&] { (void)std::system(find.constData()); });

    const QString url = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(dir.path(), "/")) + "&fi=1&";
    qsizetype found = 0;
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(url);
    auto engineRun = [&] {
        // A new engine each run (made directly, not handed out by the cache): the listing is done
        // again; the documents are the ones made by the first run.
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        while (!engine->searchFinished())
            QThread::usleep(200);
        found = engine->resultCount();
        engine->killQueryWait();
    };
    measure("folder engine, first run (documents made)", engineRun, 1);
    const double engineMs = measure("folder engine, documents known", engineRun);
    std::printf("folder engine results: %lld\n", static_cast<long long>(found));
    std::printf("ratio folder engine / ls -f: %.2f (goal at most 1.5)\n", engineMs / lsMs);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %ld KB\n", usage.ru_maxrss);
    return 0;
}
