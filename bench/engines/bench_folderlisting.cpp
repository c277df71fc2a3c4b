// A folder of 10,000 entries listed three ways in one run: the directory reader alone, the folder
// engine (a document per entry, the state's tests, the results published), and the shell tools
// `ls -f | wc -l` and `find -maxdepth 1` for the same folder. Each case runs 7 times (warm cache;
// the engine's first run, which makes the documents, once); best and median wall time and CPU time
// (user + sys, the children's for the tools) per run, the engine's ratio to `ls -f` by median, and
// the peak resident memory. Goal: the engine at most 1.5x `ls -f | wc -l`.

#include "engines/ZBDirectoryListing.h"
#include "engines/ZBFileSearchEngine.h"
#include "support/BenchUsage.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kEntries = 10000;
constexpr int kRuns = 7;

void print(const char* what, const RunFigures& figures)
{
    std::printf("%-44s best %8.2f ms  median %8.2f ms  cpu %8.2f ms/run\n", what, figures.bestMs, figures.medianMs,
                figures.cpuMsPerRun);
}

// A tool run to its end kRuns times; its CPU is the child's own.
RunFigures measureTool(const std::vector<std::string>& command)
{
    std::vector<double> times;
    double cpu = 0;
    for (int run = 0; run < kRuns; ++run) {
        const ProcessFigures figures = runProcess(command, true);
        times.push_back(figures.wall * 1000.0);
        cpu += figures.cpu * 1000.0;
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], cpu / kRuns};
}

class Nobody : public ZBSearchEngineClient {};

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

    print("directory reader (getdents64)",
          measureRuns(kRuns, [&] { ZBDirectoryListing::directoryContentsAtPath(dir.path()); }));
    const RunFigures ls = measureTool({"sh", "-c", "ls -f \"$0\" | wc -l", folder.toStdString()});
    print("ls -f | wc -l", ls);
    print("find -maxdepth 1", measureTool({"find", folder.toStdString(), "-maxdepth", "1"}));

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
    print("folder engine, first run (documents made)", measureRuns(1, engineRun));
    const RunFigures engine = measureRuns(kRuns, engineRun);
    print("folder engine, documents known", engine);
    std::printf("folder engine results: %lld\n", static_cast<long long>(found));
    std::printf("ratio folder engine / ls -f (median): %.2f (goal at most 1.5)\n", engine.medianMs / ls.medianMs);
    std::printf("peak RSS %ld KB\n", peakRssKb());
    return 0;
}
