// The idle cost of a browser window: its search controller polls the in-process server for change
// messages once a second while nothing changes. The server is started as the program starts it,
// over a temporary home of 200 images; a window's sections (tags and results) are given the home
// folder's search and let finish. The process is left idle for three equal spans: without a window
// (the server, index and watchers alone), with the window's controller polling, and without it
// again. The CPU time of each span is printed beside its wall time, then the window's share per
// minute, its span less the mean of the other two (goal: under 0.3 s of CPU per minute, half a
// percent of a core), and the resident memory.
// Options: --seconds N (each span, default 60).

#include "requests/ZBThreadQueue.h"
#include "search/ZBMasterQuery.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"
#include "server/ZBServer.h"
#include "support/BenchApplication.h"
#include "support/BenchOptions.h"
#include "support/BenchServer.h"
#include "support/BenchUsage.h"
#include "support/BenchWait.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kImages = 200;

struct Span {
    double wallSeconds;
    double cpuSeconds;
};

// Runs the event loop for the span, as the program does while the user looks at the window.
Span idleFor(double seconds)
{
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    // A real event loop: a polling wait of the benchmark's own would cost more than the window.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return Span{wall, cpuSeconds() - cpuStart};
}

void print(const char* name, const Span& span)
{
    std::printf("%-28s wall %6.1f s  cpu %7.3f s  (%.3f s of CPU per minute)\n", name, span.wallSeconds,
                span.cpuSeconds, span.cpuSeconds * 60.0 / span.wallSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchApplication application(argc, argv);
    const double seconds = benchOption(argc, argv, "--seconds", "60").toDouble();

    const QString folder = application.homePath() + "/Pictures/Bench";
    if (!startServerOverImages(folder, kImages))
        return 1;
    std::printf("%d images, spans of %.0f s, machine load at start: see uptime\n", kImages, seconds);

    // Settle: the first crawl's follow-ups and the palette passes of the new images.
    idleFor(30);
    const Span before = idleFor(seconds);
    print("server alone", before);

    Span polling{};
    {
        VKSearchController controller(VKSearchController::Servers{ZBThreadQueue::inProcessQueue(), nullptr});
        VKSectionViewController tags;
        VKSectionViewController results;
        tags.section()->setSectionName("tagsList");
        results.section()->setSectionName("resultsList");
        controller.addSection(tags.sectionRef());
        controller.addSection(results.sectionRef());
        controller.setSearchStateURL("con=~&", true);
        waitUntil([&] { return results.section()->completeDictionaryCount() > 0; }, 60);
        idleFor(5);
        polling = idleFor(seconds);
        print("server and a polling window", polling);
        std::printf("poll interval at the end: %.2f s\n", controller.pollingInterval());
        controller.windowWillClose();
    }
    const Span after = idleFor(seconds);
    print("server alone again", after);
    const double alonePerMinute = (before.cpuSeconds + after.cpuSeconds) * 60.0 / (before.wallSeconds + after.wallSeconds);
    std::printf("the window's own cost: %.3f s of CPU per minute (goal under 0.3)\n",
                polling.cpuSeconds * 60.0 / polling.wallSeconds - alonePerMinute);
    std::printf("RSS %ld KB, peak %ld KB\n", procStatusKb("VmRSS"), procStatusKb("VmHWM"));
    ZBServer::shutDownServer();
    return 0;
}
