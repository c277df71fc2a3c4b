// Frame time of a spinning results wheel against plain 2D drawing of the same thumbnails.
//
// A 1440 x 500 wheel of 30 columns (2 rows), every slot filled with a 200 x 150 thumbnail, with
// shadows, rating stars, tag markers and a few labels, cruising at 20 results a second on a
// clock that advances 1/60 s per frame; each frame is painted with the raster engine into an
// offscreen image, and a slot-update pass runs every 74 ms of that clock, as the wheel's timer
// would. The baseline paints the 30 thumbnails a wheel shows at the front as scaled 2D images
// into the same image. Prints median and 95th percentile per frame, CPU time beside wall time,
// and the process's peak RSS.

#include "platform/layers/AnimationClock.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerRenderer.h"
#include "wheel/ZBCAController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct BenchItem : ZBCAImage {
    QString path, title;
    QImage image;
    float stars = 0;
    QStringList tags;
    QImage imageOfSize(QSizeF) const override { return image; }
    float rating() const override { return stars; }
    QString filePath() const override { return path; }
    QStringList userTags() const override { return tags; }
    QString userTagsAsString() const override { return tags.isEmpty() ? QString() : tags.join(QStringLiteral(", ")); }
    QString widthString() const override { return QStringLiteral("200"); }
    QString heightString() const override { return QStringLiteral("150"); }
    QString name() const override { return title; }
};

QImage thumbnail(int n)
{
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 200, 150);
    gradient.setColorAt(0, QColor::fromHsv((n * 29) % 360, 200, 240));
    gradient.setColorAt(1, QColor::fromHsv((n * 29 + 90) % 360, 255, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    return image;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double median = 0, p95 = 0, wall = 0, cpu = 0;
};

Figures summarise(std::vector<double> ms, double wall, double cpu)
{
    std::sort(ms.begin(), ms.end());
    return Figures{ms[ms.size() / 2], ms[size_t(double(ms.size()) * 0.95)], wall, cpu};
}

void print(const char* name, const Figures& f, int frames)
{
    std::printf("%-34s frames %4d  median %6.2f ms  p95 %6.2f ms  wall %6.2f s  cpu(user+sys) %6.2f s\n", name, frames,
                f.median, f.p95, f.wall, f.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.path()), 1);
    setenv("XDG_CACHE_HOME", qPrintable(home.path()), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.path()), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(20, std::atoi(argv[1])) : 600;

    double now = 1000.0;
    AnimationClock::setSource([&now] { return now; });

    LayerHostWidget view;
    view.resize(1440, 500);
    ZBCAController controller(&view, 1440);
    controller.rootLayer()->layoutIfNeeded();
    QList<ZBCAImagePtr> items;
    for (int i = 0; i < 400; ++i) {
        auto item = std::make_shared<BenchItem>();
        item->path = QStringLiteral("/bench/%1.jpg").arg(i);
        item->title = QStringLiteral("Image %1").arg(i);
        item->image = thumbnail(i);
        item->stars = float(i % 6);
        if (i % 3 == 0)
            item->tags = QStringList{QStringLiteral("holiday"), QStringLiteral("sea")};
        items.append(item);
    }
    controller.newResults(items, 0, int(items.size()));
    controller.setSelections({items[2], items[7], items[12]}, true);
    controller.updateImages(true, false);
    std::printf("wheel: %d columns x %d rows, diameter %.1f, %d loaded items, raster engine\n",
                controller.numColumnsPerWheel(), controller.numRows(), controller.wheelDiameter(), int(items.size()));

    QImage target(1440, 500, QImage::Format_ARGB32_Premultiplied);
    const QTransform flip(1, 0, 0, -1, 0, 500);
    controller.cruise(20, 300);
    double nextPass = now + kUpdateImagesInterval;
    std::vector<double> wheelMs, passMs;
    QElapsedTimer clock;
    double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int f = 0; f < frames; ++f) {
        now += 1.0 / 60.0;
        if (now >= nextPass) {
            clock.start();
            controller.updateImages(false, false);
            passMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
            nextPass += kUpdateImagesInterval;
        }
        clock.start();
        controller.rootLayer()->layoutIfNeeded();
        target.fill(Qt::white);
        QPainter painter(&target);
        LayerRenderer::render(painter, *controller.rootLayer(), flip, now);
        painter.end();
        wheelMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
    }
    const Figures wheelFigures = summarise(wheelMs, double(wall.nsecsElapsed()) * 1e-9, cpuSeconds() - cpu0);
    const Figures passFigures = summarise(passMs, 0, 0);
    target.save(home.filePath(QStringLiteral("last.png")));

    // The same 30 visible thumbnails as scaled 2D images, smooth, with the same fill.
    std::vector<double> flatMs;
    cpu0 = cpuSeconds();
    wall.restart();
    for (int f = 0; f < frames; ++f) {
        clock.start();
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < 30; ++i) {
            const auto* item = static_cast<const BenchItem*>(items[(f + i) % items.size()].get());
            const QRectF rect(10 + (i % 15) * 95.0, 40 + (i / 15) * 220.0, 190 - f % 3, 142);
            painter.drawImage(rect, item->image);
        }
        painter.end();
        flatMs.push_back(double(clock.nsecsElapsed()) * 1e-6);
    }
    const Figures flatFigures = summarise(flatMs, double(wall.nsecsElapsed()) * 1e-9, cpuSeconds() - cpu0);

    print("spinning wheel (paint)", wheelFigures, frames);
    print("30 thumbnails as scaled 2D images", flatFigures, frames);
    std::printf("%-34s passes %4d  median %6.2f ms  p95 %6.2f ms\n", "slot-update pass", int(passMs.size()),
                passFigures.median, passFigures.p95);
    std::printf("ratio wheel / 2D: median %.2fx  p95 %.2fx\n", wheelFigures.median / flatFigures.median,
                wheelFigures.p95 / flatFigures.p95);
    std::printf("peak RSS %.1f MB\n", double(peakRssKb()) / 1024.0);
    AnimationClock::setSource({});
    return 0;
}
