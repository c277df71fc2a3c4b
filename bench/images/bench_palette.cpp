// Palette analysis of a 128 by 128 thumbnail: time per image (goal: under 0.5 ms). Prints figures,
// never fails.

#include "images/ZBPaletteAccumulator.h"

#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Smooth hue and light gradients with a little grain, as in a photograph's thumbnail.
QImage photoLike(unsigned seed)
{
    QImage image(128, 128, QImage::Format_ARGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const double hue = std::fmod(x / 128.0 + y / 512.0 + seed * 0.1, 1.0);
            const QColor base = QColor::fromHsvF(float(hue), float(0.2 + 0.7 * y / 128.0), float(0.3 + 0.6 * x / 128.0));
            const int g = grain(random);
            image.setPixel(x, y, qRgb(std::clamp(base.red() + g, 0, 255), std::clamp(base.green() + g, 0, 255),
                                      std::clamp(base.blue() + g, 0, 255)));
        }
    }
    return image;
}

// Every pixel a different random colour: no pixel can reuse its neighbour's answer.
QImage noise(unsigned seed)
{
    QImage image(128, 128, QImage::Format_ARGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x)
            image.setPixel(x, y, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    }
    return image;
}

QImage flat()
{
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(qRgb(40, 90, 200));
    return image;
}

void measure(const char* name, const QImage& image)
{
    const QString stamp = QStringLiteral("t0b");
    ZBPaletteAccumulator::figureOutPalette(image, stamp);  // builds the tables once
    constexpr int kRuns = 400;
    const auto start = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int i = 0; i < kRuns; ++i)
        sink += size_t(ZBPaletteAccumulator::figureOutPalette(image, stamp).size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench_palette %-12s 128x128: %.3f ms per image (goal < 0.5 ms)  [%s]\n", name, ms / kRuns,
                qPrintable(ZBPaletteAccumulator::figureOutPalette(image, stamp)));
    if (sink == 0)
        std::printf("(no output)\n");
}

} // namespace

int main()
{
    measure("photo-like", photoLike(1));
    measure("noise", noise(2));
    measure("flat", flat());
    return 0;
}
