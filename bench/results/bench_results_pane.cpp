// The results pane at 1440 x 500 over the running server and photo-like 12-MP JPEGs in the
// benchmark's own home, drawn by the offscreen platform's raster engine:
//
// 1. frames while the wheel cruises and first-time thumbnails arrive through the client image
//    cache (the server renders them meanwhile), beside
// 2. the same cruise over the same results once every thumbnail is cached (equal painting work,
//    no arrivals);
// 3. a wheel at rest (three spans of 5 s unless told): frames painted, CPU of the process (the
//    slot-update, status and message-poll timers included) and what woke it: timer events and all
//    events of the main thread, voluntary context switches of the main thread and of the process;
// 4. input latency: from a key press (an arrow moving the selection) or a click on a result to
//    the end of the first frame painted after it.
//
// Each paint of the view is timed whole (its paint event handled inside an event filter). Prints
// median and 99th percentile, CPU time beside wall time, resident and peak memory, the load.
//
//   bench_results_pane [--tree DIR] [--count N] [--seconds S] [--rest S] [--rest-runs N]
// The JPEGs are made once into DIR/home/Pictures/Bench (default /tmp/vosk-bench-results).

#include "BenchJpegs.h"
#include "WakeUps.h"
#include "support/BenchHome.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"
#include "support/BenchWait.h"

#include "clientimages/VKImageCache.h"
#include "requests/ZBThreadQueue.h"
#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsView.h"
#include "results/VKResultsWindow.h"
#include "search/ZBMasterQuery.h"
#include "searchclient/VKSearchController.h"
#include "server/ZBServer.h"
#include "support/WiredLibraries.h"
#include "wheel/ZBCAController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class BenchWindow : public VKResultsWindow {
public:
    VKSearchController* controller = nullptr;
    VKSearchController* searchController() const override { return controller; }
    bool isFullscreen() const override { return false; }
    void fullscreenAction() override {}
    void exitFullscreenAction() override {}
    void toggleFiltersAndSelectionsViewAction() override {}
    void openImageAction() override {}
    void showPathStatus(const QString&) override {}
    void makeResultsFirstResponder() override {}
    void constrainToLocation(const QString&) override {}
    void constrainToFolderAction(const QString&) override {}
    bool showInfoFields() const override { return false; }
    void setShowInfoFields(bool) override {}
    void selectionsViewAction() override {}
    void searchForImagesSimilarlyColouredToItemsWithPaths(const QStringList&, bool, bool) override {}
    void actOnPasteboard() override {}
    void editTagsForFilePaths(const QStringList&) override {}
    void tagEditorEditFiles(const QStringList&) override {}
};

// Times every paint of the view whole and keeps the end of the latest one.
class PaintTimer : public QObject {
public:
    std::vector<double> ms;
    QElapsedTimer sinceStart;
    qint64 lastPaintEndNs = 0;
    bool recording = true;

    PaintTimer() { sinceStart.start(); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        QElapsedTimer paint;
        paint.start();
        object->event(event);   // the view's own painting; filters are not run again
        if (recording)
            ms.push_back(double(paint.nsecsElapsed()) * 1e-6);
        lastPaintEndNs = sinceStart.nsecsElapsed();
        return true;
    }
};

struct Spread {
    double median = 0, p99 = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[std::min(values.size() - 1, size_t(double(values.size()) * 0.99))]};
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

int arrivedThumbnails(ZBCAController* wheel, const VKImageCache& cache)
{
    const qint64 placeholder = cache.genericDocumentImage().cacheKey();
    int arrived = 0;
    for (const ZBCAImagePtr& item : wheel->resultsArray()) {
        const QImage image = item->imageOfSize(wheel->imageSize());
        arrived += !image.isNull() && image.cacheKey() != placeholder;
    }
    return arrived;
}

struct CruiseFigures {
    Spread frames;
    int count = 0;
    WallCpu usage;
};

CruiseFigures cruise(VKResultsView* view, PaintTimer& timer, double seconds)
{
    timer.ms.clear();
    view->caController()->updateCentralDoc(0, true);
    runFor(0.5);
    timer.ms.clear();
    CruiseFigures figures;
    figures.usage = measureWallCpu([&] {
        view->startCruisingWithRate(12.0);
        runFor(seconds);
    });
    view->caController()->stopAnimationsDeadInTracks();
    figures.frames = spreadOf(timer.ms);
    figures.count = int(timer.ms.size());
    return figures;
}

void printCruise(const char* name, const CruiseFigures& f)
{
    std::printf("%-46s frames %4d  median %6.2f ms  p99 %6.2f ms  wall %5.2f s  cpu %5.2f s (%.0f%% of a core)\n", name,
                f.count, f.frames.median, f.frames.p99, f.usage.wallS, f.usage.cpuS, 100.0 * f.usage.cpuS / f.usage.wallS);
}

// From sending the input to the end of the first paint after it, in ms.
template <typename Input>
double latencyOf(PaintTimer& timer, Input input)
{
    const qint64 sent = timer.sinceStart.nsecsElapsed();
    input();
    const qint64 deadline = sent + 500'000'000;
    while (timer.lastPaintEndNs < sent && timer.sinceStart.nsecsElapsed() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return timer.lastPaintEndNs < sent ? 500.0 : double(timer.lastPaintEndNs - sent) * 1e-6;
}

} // namespace

int main(int argc, char** argv)
{
    const QString tree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree", "/tmp/vosk-bench-results"));
    const int count = benchOption(argc, argv, "--count", "120").toInt();
    const double seconds = benchOption(argc, argv, "--seconds", "8").toDouble();
    const double restSeconds = benchOption(argc, argv, "--rest", "5").toDouble();
    const int restRuns = std::max(1, benchOption(argc, argv, "--rest-runs", "3").toInt());
    const QString home = tree + "/home";
    QDir().mkpath(home);
    pointHomeAt(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList files = benchJpegs(home + "/Pictures/Bench", count);
    if (files.size() < count) {
        std::printf("could not make the images in %s\n", qPrintable(home));
        return 1;
    }
    // Thumbnails are made anew for each run: the first cruise is the one they arrive in.
    QDir(home + "/.cache").removeRecursively();

    WiredLibraries::wireServer();
    ZBServer::initialzeServerState();
    if (!waitUntil([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); }, 600)) {
        std::printf("the index did not finish its first pass\n");
        return 1;
    }
    ZBServer::runServerOnThread();

    const auto server = ZBThreadQueue::inProcessQueue();
    const auto cache = VKImageCache::initWithServer(server);
    VKSearchController controller(VKSearchController::Servers{server, cache});
    BenchWindow window;
    window.controller = &controller;
    VKResultsSectionViewController pane(&window, nullptr, 1440);
    VKResultsView* view = pane.resultsView();
    // The splitter and the end buttons beside: the wheel's own view is 1440 x 500.
    pane.resize(1440 + 2 * 18, 500 + 10);
    pane.show();
    controller.addSection(pane.sectionRef());
    PaintTimer timer;
    view->installEventFilter(&timer);

    const QString folder = QString::fromUtf8(QUrl::toPercentEncoding(home + "/Pictures/Bench", "/"));
    controller.setSearchStateURL("con=" + folder + "&", true);
    if (!waitUntil([&] { return pane.caController()->totalResultCount() == count; }, 300)) {
        std::printf("the results did not arrive (%d of %d)\n", pane.caController()->totalResultCount(), count);
        return 1;
    }
    ZBCAController* wheel = pane.caController();
    std::printf("%d JPEGs of 4000x3000 in %s; view %dx%d, %d columns x %d rows; %d results loaded; load %.2f\n", count,
                qPrintable(home), view->width(), view->height(), wheel->numColumnsPerWheel(), wheel->numRows(),
                wheel->numResultsShowing(), loadAverage());

    const CruiseFigures arriving = cruise(view, timer, seconds);
    const int arrivedAfterFirst = arrivedThumbnails(wheel, *cache);
    waitUntil([&] { return arrivedThumbnails(wheel, *cache) == wheel->numResultsShowing(); }, 300);
    const CruiseFigures cached = cruise(view, timer, seconds);
    printCruise("1. cruising, thumbnails arriving", arriving);
    std::printf("   thumbnails arrived during it: %d of %d loaded results\n", arrivedAfterFirst, wheel->numResultsShowing());
    printCruise("2. cruising, every thumbnail cached", cached);
    std::printf("   frame ratio arriving / cached: median %.2f  p99 %.2f (goal: median < 8 ms, p99 < 16 ms)\n",
                arriving.frames.median / cached.frames.median, arriving.frames.p99 / cached.frames.p99);

    // At rest.
    wheel->stopAnimationsDeadInTracks();
    runFor(1.0);
    std::printf("resting...\n");
    std::fflush(stdout);
    WakeUps wakeUps;
    for (int run = 1; run <= restRuns; ++run) {
        timer.ms.clear();
        const WakeCounts before = wakeUps.read();
        const WallCpu rest = measureWallCpu([&] { runFor(restSeconds); });
        const WakeCounts woke = wakeUps.read() - before;
        const auto perSecond = [&](long count) { return double(count) / rest.wallS; };
        const QByteArray name = QStringLiteral("3. wheel at rest, run %1 of %2").arg(run).arg(restRuns).toUtf8();
        std::printf("%-46s frames %4d  wall %5.2f s  cpu %5.3f s (%.2f%% of a core; goal: no frames, < 0.5%%)\n",
                    name.constData(), int(timer.ms.size()), rest.wallS, rest.cpuS, 100.0 * rest.cpuS / rest.wallS);
        std::printf("   wake-ups per second: timer events %.1f  events %.1f  main-thread switches %.1f  process switches "
                    "%.1f\n",
                    perSecond(woke.timerEvents), perSecond(woke.events), perSecond(woke.mainThreadSwitches),
                    perSecond(woke.processSwitches));
    }

    // Input latency: arrows moving a single selection; clicks on the front result.
    std::vector<double> keys, clicks;
    wheel->setSelections({wheel->resultsArray().at(0)}, true);
    for (int i = 0; i < 40; ++i) {
        runFor(0.3);
        const Qt::Key arrow = i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
        keys.push_back(latencyOf(timer, [&] {
            QKeyEvent press(QEvent::KeyPress, arrow, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
        }));
    }
    QPointF front;
    for (int x = view->width() / 2; x < view->width() && front.isNull(); x += 10) {
        if (view->docAtPoint(QPointF(x, view->height() / 2 - 60)))
            front = QPointF(x, view->height() / 2 - 60);
    }
    for (int i = 0; i < 40 && !front.isNull(); ++i) {
        runFor(0.3);
        wheel->setSelections({}, true);
        clicks.push_back(latencyOf(timer, [&] {
            QMouseEvent press(QEvent::MouseButtonPress, front, view->mapToGlobal(front), Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(view, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, front, view->mapToGlobal(front), Qt::LeftButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(view, &release);
        }));
    }
    const Spread keySpread = spreadOf(keys), clickSpread = spreadOf(clicks);
    std::printf("%-46s %3d  median %6.2f ms  p99 %6.2f ms (goal < 16 ms)\n", "4. key press to its first frame",
                int(keys.size()), keySpread.median, keySpread.p99);
    std::printf("%-46s %3d  median %6.2f ms  p99 %6.2f ms (goal < 16 ms)\n", "   click to its first frame", int(clicks.size()),
                clickSpread.median, clickSpread.p99);
    std::printf("resident %.1f MB  peak RSS %.1f MB  load %.2f\n", double(residentKb()) / 1024.0,
                double(peakRssKb()) / 1024.0, loadAverage());
    view->removeEventFilter(&timer);
    controller.windowWillClose();
    ZBServer::shutDownServer();
    return 0;
}
