// Main-thread time of the selections panel following the wheel: switching to a new single
// selection whose large image (and its neighbours') the panel's cache holds already, and to a
// multiple selection of 12 results whose thumbnails the window's cache holds; each switch is
// followed by a paint of the panel into an offscreen image, as the window would show it. The
// baseline paints the panel as many times with nothing switched (a steady frame), so the
// switch's share is the difference. Prints median and 95th percentile per switch, wall beside CPU time,
// resident memory and the machine's load.

#include "clientimages/VKImageCache.h"
#include "platform/layers/LayerHostWidget.h"
#include "requests/ZBQueueRequest.h"
#include "searchclient/VKSearchController.h"
#include "selections/VKSelectionsView.h"
#include "selections/VKSelectionsViewController.h"
#include "selections/VKSelectionsWindow.h"
#include "support/BenchUsage.h"
#include "wheel/ZBCAController.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Path, title and tags come from dict, while rating and dimensions are constants, so results
// differ only in what main puts into the dictionary. main fills dict before the item is handed to
// the wheel.
struct BenchResult : ZBCAImage {
    QVariantMap dict;
    float rating() const override { return 3; }
    QString filePath() const override { return dict.value(QStringLiteral("path")).toString(); }
    QStringList userTags() const override { return dict.value(QStringLiteral("tags")).toStringList(); }
    QString userTagsAsString() const override { return userTags().join(QStringLiteral(", ")); }
    QString widthString() const override { return QStringLiteral("1600"); }
    QString heightString() const override { return QStringLiteral("1067"); }
    QString name() const override { return dict.value(QStringLiteral("title")).toString(); }
    QVariantMap theItemDict() const override { return dict; }
};

// Neither pointer is owned. main sets both before it passes the window's address to the panel, and
// it declares the search controller and the wheel ahead of the window, so both outlive it.
struct BenchWindow : VKSelectionsWindow {
    VKSearchController* search = nullptr;
    ZBCAController* wheel = nullptr;
    VKSearchController* searchController() const override { return search; }
    ZBCAController* caController() const override { return wheel; }
    void setSelectionTabTitle(const QString&) override {}
    void selectionsViewAction() override {}
    void filtersViewAction() override {}
    bool isFullscreen() const override { return false; }
    void exitFullscreenAction() override {}
    void makeResultsFirstResponder() override {}
    void showPathStatus(const QString&) override {}
    // Answers with the first item's tags instead of intersecting the lists. That gives the right
    // result here because main gives each result the same single tag, and it keeps the cost of a
    // real intersection out of the timings. The empty check is needed because first() requires a
    // non-empty list.
    QStringList commonUserTags(const QList<ZBCAImagePtr>& items, bool) override
    {
        return items.isEmpty() ? QStringList() : items.first()->userTags();
    }
    QMenu* menuForDocument(const ZBCAImagePtr&) override { return nullptr; }
    void editTagsForSelectedFilesAction() override {}
    void resultsViewKeyDown(QKeyEvent*) override {}
    void startDraggingDocuments(const QList<ZBCAImagePtr>&, QWidget*, const ZBCAImagePtr&, QSizeF, QPointF,
                                QMouseEvent*) override
    {
    }
    void openWhereFroms(const ZBCAImagePtr&) override {}
    QVariantMap dictionaryForRawColourIndex(int) override { return {}; }
    void paletteItemClicked(const QVariantMap&) override {}
    QString colorMatchFromCurrentURL() const override { return {}; }
};

// The start hue moves 29 degrees per n and wraps at 360, and the end hue lies 90 degrees further
// on. For n = 13 the hues are 377 % 360 = 17 and 107. As 29 and 360 share no factor, the 60
// results all get different start hues.
QByteArray jpegOf(int n, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 29) % 360, 200, 240));
    gradient.setColorAt(1, QColor::fromHsv((n * 29 + 90) % 360, 255, 120));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    // The buffer writes into bytes itself, so the returned array holds the encoded JPEG with no
    // further copying out.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Puts an image into a cache as if the server had answered the request for it.
void store(ZBClientImageCache& cache, const QString& key, const QByteArray& bytes)
{
    // The request carries the key from its construction and must have its data before the cache is
    // told that it succeeded.
    auto request = std::make_shared<ZBQueueRequest>(key);
    request->setData(bytes);
    cache.requestSucceeded(request);
}

// The median and p95 are milliseconds per round, while wall and cpu are seconds for the whole
// loop.
struct Figures {
    double median = 0, p95 = 0, wall = 0, cpu = 0;
};

// Calls work with the round's index and times each call on its own. At least one round is needed,
// since the median is read from the list without a check; main's minimum of 20 ensures that.
template <typename Work>
Figures timeSwitches(int rounds, Work work)
{
    std::vector<double> ms;
    const double cpu0 = cpuSeconds();
    const double wall0 = wallSeconds();
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        work(i);
        // The elapsed time is read before the vector can grow, so a reallocation adds to the
        // loop's totals but not to this round's figure.
        ms.push_back(double(timer.nsecsElapsed()) * 1e-6);
    }
    // Values in braces are evaluated from left to right, so the wall clock is read before the CPU
    // clock, the reverse of the order at the start. The CPU readings therefore fall outside the
    // wall interval. Both totals are taken before the sort, which they leave out.
    Figures f{0, 0, wallSeconds() - wall0, cpuSeconds() - cpu0};
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values: index 200 of 400.
    f.median = ms[ms.size() / 2];
    // For 400 rounds this is index 380. The factor is below 1, so the index stays inside the list.
    f.p95 = ms[size_t(double(ms.size()) * 0.95)];
    return f;
}

void print(const char* name, int rounds, const Figures& f)
{
    std::printf("%-44s %4d switches  median %6.3f ms  p95 %6.3f ms  wall %6.3f s  cpu(user+sys) %6.3f s\n", name,
                rounds, f.median, f.p95, f.wall, f.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and caches go to a temporary directory instead of the user's own. It is declared
    // first so that it is removed last, after the objects that may still use it are gone.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv(name, qPrintable(home.path()), 1);
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // then.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 20, as is any smaller count.
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 400;
    constexpr int kResults = 60;

    LayerHostWidget wheelView;
    wheelView.resize(1440, 500);
    ZBCAController wheel(&wheelView, 1440);
    auto thumbnails = VKImageCache::initWithServer(nullptr);
    VKSearchController search(VKSearchController::Servers{nullptr, thumbnails});
    BenchWindow window;
    window.search = &search;
    window.wheel = &wheel;
    // The fixed seed gives every run the same random sequence, so runs can be compared.
    QRandomGenerator random(7);
    auto panel = std::make_unique<VKSelectionsViewController>(&window, nullptr,
                                                              VKSelectionsPanelOptions{&random, {QSizeF(1440, 900)}});
    // The same 900 x 560 goes into the keys of the large images below; change the two together, or
    // the panel's size and the stored keys no longer agree.
    panel->view()->resize(900, 560);
    panel->view()->show();
    // Lays the panel out now, so that this first layout is not charged to a timed switch.
    panel->rootLayer()->layoutIfNeeded();

    QList<ZBCAImagePtr> items;
    for (int i = 0; i < kResults; ++i) {
        auto item = std::make_shared<BenchResult>();
        const QString path = QStringLiteral("/bench/photo%1.jpg").arg(i);
        item->dict = {{QStringLiteral("path"), path}, {QStringLiteral("iURL"), QStringLiteral("di/doc")},
                      {QStringLiteral("title"), QStringLiteral("photo%1.jpg").arg(i)},
                      {QStringLiteral("width"), 1600}, {QStringLiteral("height"), 1067},
                      {QStringLiteral("tags"), QStringList{QStringLiteral("holiday")}},
                      {QStringLiteral("keywords"), QStringList{QStringLiteral("landscape")}}};
        const QString url = ZBClientImageCache::documentImagePath(path);
        // The key names the 900 x 560 box to fit, while the stored image has the fitted size: 1600
        // x 1067 scaled to a height of 560 is about 840 wide. In the same way the 200 x 200
        // thumbnail box gives 200 x 133.
        store(*panel->imageCache(), ZBClientImageCache::keysForURL(url, QSizeF(900, 560), QStringLiteral("jpg")).first(),
              jpegOf(i, QSize(840, 560)));
        store(*thumbnails, ZBClientImageCache::keysForURL(url, QSizeF(200, 200), QStringLiteral("jpg")).first(),
              jpegOf(i, QSize(200, 133)));
        items.append(item);
    }
    panel->imageCache()->setMaxImagesToCache(kResults);
    wheel.newResults(items, 0, kResults);

    std::printf("selections panel 900 x 560, %d results cached (large 840 x 560, thumbnails 200 x 133), load %.2f\n",
                kResults, loadAverage());
    // Picks indexes 12 to 47, which leaves at least 12 results on either side. Steps of 7 modulo
    // 36 visit all 36 before repeating, so consecutive rounds select different results: rounds 5
    // and 6 give 47 and 18.
    const auto single = [&](int i) { wheel.setSelections({items[12 + (i * 7) % 36]}, false); };
    // The first index stays within 0 to 47, so mid() always finds a full 12 items. Round 10 gives
    // 50 % 48 = 2, hence items 2 to 13.
    const auto twelve = [&](int i) {
        const int first = (i * 5) % (kResults - 12);
        wheel.setSelections(items.mid(first, 12), false);
    };
    const auto clear = [&] { wheel.setSelections({}, false); };

    QImage frame(panel->view()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] { panel->view()->render(&frame); };
    // Warm up once: text images, swatch and shadow caches.
    single(0);
    paint();
    twelve(0);
    paint();
    // Leaves nothing selected, so the first timed round starts from an empty selection.
    clear();
    const Figures singleSwitch = timeSwitches(rounds, [&](int i) {
        single(i);
        paint();
    });
    // Relies on the last single selection still being in place: the steady frame must show the
    // same kind of content as the switched one, or the difference would not be the switch's share.
    const Figures singleSteady = timeSwitches(rounds, [&](int) { paint(); });
    // Clearing is part of the timed work, so this figure covers dropping the old selection as well
    // as making the new one, with a single paint at the end.
    const Figures twelveSwitch = timeSwitches(rounds, [&](int i) {
        clear();
        twelve(i);
        paint();
    });
    const Figures twelveSteady = timeSwitches(rounds, [&](int) { paint(); });
    print("single selection switched, then painted", rounds, singleSwitch);
    print("single selection painted, nothing switched", rounds, singleSteady);
    print("12 selected (from none), then painted", rounds, twelveSwitch);
    print("12 selected painted, nothing switched", rounds, twelveSteady);
    std::printf("resident %ld kB, peak %ld kB, load %.2f\n", residentKb(), peakRssKb(), loadAverage());
    return 0;
}
