// A facet click over a large home: the program's start-up runs in this process (offscreen) over a
// home of generated images (100,000 unless told), its first window opens on the home folder, and
// once every section has its first complete reply the benchmark clicks cloud items the way a
// click does (the section controller's itemClicked with an item of its cloud), in turn in every
// filter section that has items. Each click is timed from the call until every section has taken
// its complete reply to the new state and the wheel holds the new results; then Back returns to
// the first state (timed the same way, printed apart). A section first takes the reply of a search
// still running and its final one later: both moments are printed, the goal is judged on the
// final one. Prints every click, then per section and in
// all the median and 99th percentile with CPU per click beside wall (goal: median under 100 ms,
// p99 under 200 ms), and resident memory.
//
//   bench_window_click [--images N (100000)] [--tree DIR (kept tree)] [--clicks N (120)]
//                      [--limit S (longest wait for a click's replies, 10)]

#include "BenchWindow.h"

#include "support/BenchApplication.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "app/VKAppDelegate.h"
#include "app/VKBrowserWindowController.h"
#include "results/VKResultsSectionViewController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

#include <QApplication>
#include <QMap>

#include <cmath>
#include <cstdio>

namespace {

using Reply = BenchWindow::SectionReplies::Reply;


struct Timings {
    std::vector<double> wallMs;
    double cpuS = 0;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(fraction * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void printTimings(const QString& name, const Timings& timings)
{
    const size_t count = timings.wallMs.size();
    if (count == 0)
        return;
    const double median = percentile(timings.wallMs, 0.5);
    const double p99 = percentile(timings.wallMs, 0.99);
    std::printf("%-16s %4zu clicks  median %7.1f ms  p99 %7.1f ms  max %7.1f ms  cpu %6.1f ms/click  %s\n",
                qPrintable(name), count, median, p99, *std::max_element(timings.wallMs.begin(), timings.wallMs.end()),
                1000.0 * timings.cpuS / double(count),
                median < 100 && p99 < 200 ? "goal met" : "goal missed (median < 100, p99 < 200)");
}

// The filter sections with items to click (the results pane is no cloud).
QList<VKSectionViewController*> clickableSections(const VKBrowserWindowController& window)
{
    QList<VKSectionViewController*> sections;
    for (VKSectionViewController* controller : window.viewControllers()) {
        // The toolbar's text search (a hidden controller) holds a template, not a value to click.
        if (controller != window.resultsSectionViewController() && !controller->isHidden()
            && controller->section()->numberOfItemsInItemsArray() > 0)
            sections.append(controller);
    }
    return sections;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchApplication application(argc, argv);
    const int images = benchOption(argc, argv, "--images", "100000").toInt();
    const QString keptTree = QString::fromLocal8Bit(benchOption(argc, argv, "--tree"));
    const int clicks = benchOption(argc, argv, "--clicks", "120").toInt();
    const double replyLimit = benchOption(argc, argv, "--limit", "10").toDouble();
    std::printf("bench_window_click: load %.2f at start; %d images, %d clicks\n", loadAverage(), images, clicks);
    const BenchWindow::PlacedTree tree(application.homePath(), keptTree, images);
    if (!tree.placed())
        return 1;

    int status = 0;
    {
        VKAppDelegate delegate;
        const double started = BenchWindow::startProgramServices(delegate, 1200);
        if (started < 0)
            return 1;
        std::printf("index's first pass done in %.1f s\n", started);
        VKBrowserWindowController* window = BenchWindow::openFirstWindow(delegate);
        BenchWindow::SectionReplies replies(*window);
        const double firstStart = wallSeconds();
        if (!window || !replies.waitAllTook(Reply::Any, 120)) {
            std::printf("the window did not show its first results: %s\n", qPrintable(replies.waitingFor(Reply::Any).join(' ')));
            return 1;
        }
        // Clicks are timed from a window whose sections all hold final counts, when they get them.
        if (!replies.waitAllTook(Reply::Complete, 120))
            std::printf("after 120 s some sections still hold partial replies: %s\n",
                        qPrintable(replies.waitingFor(Reply::Complete).join(' ')));
        window->resize(1280, 900);
        std::printf("first window: %d results, every section answered in %.2f s\n",
                    window->resultsSectionViewController()->numberOfResults(), wallSeconds() - firstStart);
        const QString firstState = window->searchController()->searchStateURL();

        QMap<QString, Timings> bySection;
        Timings all, firstReplies, back;
        for (int click = 0; click < clicks; ++click) {
            const QList<VKSectionViewController*> sections = clickableSections(*window);
            if (sections.isEmpty()) {
                std::printf("no section has items to click\n");
                status = 1;
                break;
            }
            VKSectionViewController* section = sections[click % sections.size()];
            const int itemCount = section->section()->numberOfItemsInItemsArray();
            const int itemIndex = (click / int(sections.size())) % itemCount;
            const QVariantMap item = section->section()->itemDictionaryAtIndex(itemIndex);
            const QString name = section->section()->sectionName();

            const double cpuStart = cpuSeconds();
            const double start = wallSeconds();
            section->itemClicked(item);
            if (window->searchController()->searchStateURL() == firstState) {
                std::printf("click %3d  %-14s item %2d \"%s\": the state did not change\n", click, qPrintable(name),
                            itemIndex, qPrintable(item.value("title").toString()));
                continue;
            }
            const bool shown = replies.waitAllTook(Reply::Any, replyLimit);
            const double shownMs = 1000.0 * (wallSeconds() - start);
            const double shownCpu = cpuSeconds() - cpuStart;
            const bool answered = replies.waitAllTook(Reply::Complete, replyLimit);
            const double wallMs = 1000.0 * (wallSeconds() - start);
            const double cpu = cpuSeconds() - cpuStart;
            std::printf("click %3d  %-14s item %2d %-24s %6d results  first replies %7.1f ms (cpu %6.1f)  "
                        "complete %7.1f ms (cpu %6.1f)%s\n",
                        click, qPrintable(name), itemIndex,
                        qPrintable("\"" + item.value("title").toString().left(20) + "\""),
                        window->resultsSectionViewController()->numberOfResults(), shownMs, 1000.0 * shownCpu, wallMs,
                        1000.0 * cpu, shown && answered ? "" : qPrintable(" NOT ANSWERED: " + replies.waitingFor(Reply::Complete).join(' ')));
            firstReplies.wallMs.push_back(shownMs);
            firstReplies.cpuS += shownCpu;
            bySection[name].wallMs.push_back(wallMs);
            bySection[name].cpuS += cpu;
            all.wallMs.push_back(wallMs);
            all.cpuS += cpu;

            const double backCpu = cpuSeconds();
            const double backStart = wallSeconds();
            window->backAction();
            replies.waitAllTook(Reply::Complete, replyLimit);
            if (!replies.waitAllTook(Reply::Any, replyLimit) || window->searchController()->searchStateURL() != firstState) {
                std::printf("back did not return to the first state: %s\n", qPrintable(replies.waitingFor(Reply::Complete).join(' ')));
                status = 1;
                break;
            }
            back.wallMs.push_back(1000.0 * (wallSeconds() - backStart));
            back.cpuS += cpuSeconds() - backCpu;
        }
        for (auto it = bySection.cbegin(); it != bySection.cend(); ++it)
            printTimings(it.key(), it.value());
        std::printf("complete replies (final counts in every section, the wheel's results):\n");
        printTimings(QStringLiteral("every click"), all);
        std::printf("first replies (every section has taken a reply, partial or complete, to the new state):\n");
        printTimings(QStringLiteral("every click"), firstReplies);
        std::printf("back to the first state, complete replies:\n");
        printTimings(QStringLiteral("back"), back);
        std::printf("RSS %ld KB, peak %ld KB (%.2f KB per image)\n", procStatusKb("VmRSS"), procStatusKb("VmHWM"),
                    double(procStatusKb("VmHWM")) / images);
        window->close();
        delegate.applicationWillTerminate();
    }
    std::printf("load %.2f at end\n", loadAverage());
    return status;
}
