// Frames of a spinning results wheel at screen densities 1 and 2, over thumbnails of photo-like
// JPEGs (200 px on a side at density 1, 400 px at density 2, as the wheel asks for them).
//
// 1. Offscreen: a 1440 x 500 wheel of 30 columns (2 rows), every slot filled, with shadows,
//    rating stars, tag markers and a few selections, cruising at 20 results a second on a clock
//    that advances 1/60 s per frame; each frame is the view's whole paint into an image of the
//    density, and a slot-update pass runs every 74 ms of that clock, as the wheel's timer would.
//    Then the wheel stopped: its paint at rest, always at the full density.
//    Beside it, the same number of thumbnails painted as 2D images into the same image, smoothly
//    scaled and blitted unscaled.
// 2. In a real X window under Xvfb (a child process per density): the wheel cruising on the real
//    clock for a few seconds, frames delivered per second and their paint times.
//
// Prints median and 99th percentile per frame, CPU time beside wall time (and per frame), resident
// memory and the machine's load. Goals: paint under 8 ms at scale 1 and 12 ms at scale 2 (median).
//
//   bench_wheel [--frames N] [--seconds S] [--jpegs DIR]
//   bench_wheel --window SCALE --seconds S --jpegs DIR   (the child; needs DISPLAY)

#include "BenchJpegs.h"
#include "support/BenchOptions.h"
#include "support/BenchUsage.h"

#include "platform/layers/AnimationClock.h"
#include "platform/layers/LayerHostWidget.h"
#include "wheel/ZBCAController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct BenchItem : ZBCAImage {
    QString path, title;
    QImage small, large; // the thumbnail at density 1 and 2
    float stars = 0;
    QStringList tags;
    QImage imageOfSize(QSizeF size) const override { return size.width() > kThumbWidth ? large : small; }
    float rating() const override { return stars; }
    QString filePath() const override { return path; }
    QStringList userTags() const override { return tags; }
    QString userTagsAsString() const override { return tags.isEmpty() ? QString() : tags.join(QStringLiteral(", ")); }
    QString widthString() const override { return QStringLiteral("1600"); }
    QString heightString() const override { return QStringLiteral("1200"); }
    QString name() const override { return title; }
};

QImage thumbnailOf(const QString& file, int side)
{
    QImageReader reader(file);
    const QSize full = reader.size();
    reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QList<ZBCAImagePtr> benchItems(const QStringList& jpegs, int count)
{
    std::vector<std::pair<QImage, QImage>> thumbnails;
    for (const QString& file : jpegs)
        thumbnails.emplace_back(thumbnailOf(file, 200), thumbnailOf(file, 400));
    QList<ZBCAImagePtr> items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<BenchItem>();
        item->path = QStringLiteral("/bench/%1.jpg").arg(i);
        item->title = QStringLiteral("Image %1").arg(i);
        std::tie(item->small, item->large) = thumbnails[size_t(i) % thumbnails.size()];
        item->stars = float(i % 6);
        if (i % 3 == 0)
            item->tags = QStringList{QStringLiteral("holiday"), QStringLiteral("sea")};
        items.append(item);
    }
    return items;
}

struct Spread {
    double median = 0, p99 = 0;
};

Spread spreadOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return Spread{ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]};
}

// A wheel of the bench's items in view, three of them selected.
std::unique_ptr<ZBCAController> benchWheel(LayerHostWidget& view, const QList<ZBCAImagePtr>& items)
{
    view.resize(1440, 500);
    auto controller = std::make_unique<ZBCAController>(&view, 1440);
    controller->rootLayer()->layoutIfNeeded();
    controller->newResults(items, 0, int(items.size()));
    controller->setSelections({items[2], items[7], items[12]}, true);
    return controller;
}

// Case 1 at one density: the view painted whole into an image of that density.
void offscreenCase(const QList<ZBCAImagePtr>& items, qreal scale, int frames)
{
    double now = 1000.0;
    AnimationClock::setSource([&now] { return now; });
    LayerHostWidget view;
    auto controller = benchWheel(view, items);
    QImage target((QSizeF(1440, 500) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    view.render(&target); // the wheel learns the density, then fills its slots for it
    controller->updateImages(true, false);

    controller->cruise(20, 300);
    double nextPass = now + kUpdateImagesInterval;
    std::vector<double> paintMs, passMs;
    QElapsedTimer clock;
    const WallCpu wheel = measureWallCpu([&] {
        for (int f = 0; f < frames; ++f) {
            now += 1.0 / 60.0;
            if (now >= nextPass) {
                clock.start();
                controller->updateImages(false, false);
                passMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
                nextPass += kUpdateImagesInterval;
            }
            clock.start();
            target.fill(Qt::white);
            view.render(&target);
            paintMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
        }
    });
    // At rest: the frame that shows where the wheel stopped, drawn at the full density however the
    // moving ones were, then the pass the wheel's timer runs every 74 ms whether or not anything
    // moves.
    controller->stopAnimationsDeadInTracks();
    now += 1.0;
    controller->updateImages(false, false);
    std::vector<double> stillMs;
    const int stillFrames = std::max(20, frames / 6);
    const WallCpu still = measureWallCpu([&] {
        for (int f = 0; f < stillFrames; ++f) {
            clock.start();
            target.fill(Qt::white);
            view.render(&target);
            stillMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
        }
    });
    std::vector<double> restMs;
    const WallCpu rest = measureWallCpu([&] {
        for (int pass = 0; pass < 400; ++pass) {
            clock.start();
            controller->updateImages(false, false);
            restMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
        }
    });
    AnimationClock::setSource({});

    // The same number of front thumbnails (30) as 2D images with the same fill: scaled smoothly into
    // rects about the wheel's front slots' size, and blitted at their own size (the floor of any
    // drawing of them).
    // A blit is one device pixel for one: the image carries the target's density, so nothing scales.
    std::vector<QImage> atDensity;
    for (const ZBCAImagePtr& item : items) {
        QImage image = scale > 1 ? static_cast<const BenchItem*>(item.get())->large
                                 : static_cast<const BenchItem*>(item.get())->small;
        image.setDevicePixelRatio(scale);
        atDensity.push_back(image);
    }
    const auto flatCase = [&](bool scaled, std::vector<double>& ms) {
        return measureWallCpu([&] {
            for (int f = 0; f < frames; ++f) {
                clock.start();
                target.fill(Qt::white);
                QPainter painter(&target);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
                for (int i = 0; i < 30; ++i) {
                    const size_t index = size_t(f + i) % size_t(items.size());
                    const auto* item = static_cast<const BenchItem*>(items[qsizetype(index)].get());
                    const QPointF at(10 + (i % 15) * 95.0, 40 + (i / 15) * 220.0);
                    if (scaled)
                        painter.drawImage(QRectF(at, QSizeF(190 - f % 3, 142)), scale > 1 ? item->large : item->small);
                    else
                        painter.drawImage(at, atDensity[index]);
                }
                painter.end();
                ms.push_back(double(clock.nsecsElapsed()) * 1e-6);
            }
        });
    };
    std::vector<double> flatMs, blitMs;
    const WallCpu flat = flatCase(true, flatMs);
    const WallCpu blit = flatCase(false, blitMs);
    const Spread w = spreadOf(paintMs), s = spreadOf(stillMs), p = spreadOf(passMs), d = spreadOf(flatMs), b = spreadOf(blitMs),
                 r = spreadOf(restMs);
    // CPU per frame beside wall: Qt's raster engine spreads smooth scaling over threads, so a frame
    // can cost more CPU than it takes.
    const auto printFrames = [&](const char* what, const Spread& spread, const WallCpu& total, int count) {
        std::printf("offscreen x%.0f  %-24s frames %4d  median %6.2f ms  p99 %6.2f ms  wall %5.2f s  cpu %5.2f s"
                    "  (cpu %5.2f ms a frame)\n",
                    scale, what, count, spread.median, spread.p99, total.wallS, total.cpuS, 1000.0 * total.cpuS / count);
    };
    printFrames("spinning wheel paint", w, wheel, frames);
    printFrames("wheel at rest paint", s, still, stillFrames);
    printFrames("30 thumbnails scaled 2D", d, flat, frames);
    printFrames("30 thumbnails blitted", b, blit, frames);
    std::printf("offscreen x%.0f  slot-update pass         passes %3d  median %6.2f ms  p99 %6.2f ms\n", scale,
                int(passMs.size()), p.median, p.p99);
    std::printf("offscreen x%.0f  slot-update pass at rest passes %3d  median %6.3f ms  p99 %6.3f ms  wall %5.3f s  cpu %5.3f s"
                "  (%.2f%% of a core at one pass per 74 ms)\n",
                scale, int(restMs.size()), r.median, r.p99, rest.wallS, rest.cpuS,
                100.0 * rest.cpuS / double(restMs.size()) / kUpdateImagesInterval);
}

// The wheel's view, timing each of its paints whole.
class TimedView : public LayerHostWidget {
public:
    std::vector<double> ms;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QElapsedTimer clock;
        clock.start();
        LayerHostWidget::paintEvent(event);
        ms.push_back(double(clock.nsecsElapsed()) * 1e-6);
    }
};

// Case 2, in the child: a window on the X server, cruising on the real clock.
int windowCase(const QList<ZBCAImagePtr>& items, qreal scale, double seconds)
{
    TimedView view;
    auto controller = benchWheel(view, items);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    view.ms.clear();
    controller->cruise(20, 300);
    const WallCpu run = measureWallCpu([&] {
        QTimer::singleShot(int(seconds * 1000), qApp, &QCoreApplication::quit);
        qApp->exec();
    });
    const Spread s = spreadOf(view.ms);
    std::printf("X window x%.0f   spinning wheel            frames %4d  %5.1f frames/s  paint median %6.2f ms  p99 %6.2f ms  "
                "wall %5.2f s  cpu %5.2f s  RSS %.0f MB  (screen %.0f Hz, frame interval %d ms)\n",
                scale, int(view.ms.size()), double(view.ms.size()) / run.wallS, s.median, s.p99, run.wallS, run.cpuS,
                double(residentKb()) / 1024.0, view.screen() ? view.screen()->refreshRate() : 0.0, view.frameInterval());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray window = benchOption(argc, argv, "--window");
    const double seconds = benchOption(argc, argv, "--seconds", "5").toDouble();
    const QString jpegFolder = QString::fromLocal8Bit(benchOption(argc, argv, "--jpegs", "/tmp/vosk-bench-wheel"));
    const int frames = std::max(20, benchOption(argc, argv, "--frames", "600").toInt());
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        setenv(name, qPrintable(home.path()), 1);
    if (window.isEmpty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const QList<ZBCAImagePtr> items = benchItems(benchJpegs(jpegFolder, 48, QSize(1600, 1200)), 400);
    if (!window.isEmpty())
        return windowCase(items, window.toDouble(), seconds);

    std::printf("load %.2f; wheel 1440 x 500, 400 results over 48 photo-like JPEGs' thumbnails, raster engine\n", loadAverage());
    for (const qreal scale : {1.0, 2.0})
        offscreenCase(items, scale, frames);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const int scale : {1, 2}) {
        // The child's Qt scales its window by the density; Xvfb's screen holds it at either.
        setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
        const ProcessFigures child = runProcess({"xvfb-run", "-a", "-s", "-screen 0 3200x1400x24", argv[0], "--window",
                                                 std::to_string(scale), "--seconds", std::to_string(seconds), "--jpegs",
                                                 jpegFolder.toStdString()},
                                                false);
        unsetenv("QT_SCALE_FACTOR");
        if (!child.ok)
            std::printf("X window x%d   did not run (xvfb-run missing or failed)\n", scale);
    }
    std::printf("peak RSS %.1f MB, load %.2f\n", double(peakRssKb()) / 1024.0, loadAverage());
    return 0;
}
