// Time of the clouds' work after a reply and on a repaint: a text cloud of 200 tags (360 wide,
// a few applied, some matching nothing, a filter typed) and a palette cloud of every colour
// (320 x 140, with transparency and the similar-colours item). "reply" is what a section does
// with each reply it takes: dataChanged, requiredHeightToFitAllTags, paint; "repaint" is a paint
// alone (an expose, a hover); "200 new tags: reply" takes a reply of names never seen before
// each time (the words' widths are measured once and remembered; those replies are made ahead, so
// the resident memory after it counts them too). Painting goes to an offscreen image with the raster engine, at
// scale 1 and 2. Goals: a text cloud under 1 ms, a palette cloud under 4 ms.
// Prints median, fastest and slowest per run, CPU time beside wall time, and resident memory.

#include "../../tests/clouds/CloudTestSupport.h"
#include "clouds/VKPaletteView.h"
#include "clouds/VKTextCloudView.h"
#include "support/BenchApplication.h"
#include "support/BenchSpread.h"
#include "support/BenchTimedRuns.h"
#include "support/BenchUsage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// round gives every title a new suffix: a reply of 200 tags never seen before.
QVariantList tagItems(int round = 0)
{
    static const char* const words[] = {"holiday", "beach", "family", "Lisbon", "sunset", "portrait", "street",
                                        "garden", "river", "market", "architecture", "night", "snow", "friends"};
    QVariantList items;
    for (int i = 0; i < 200; ++i) {
        const QString title = QString::fromLatin1(words[i % 14]) + QString::number(i)
                              + (round ? QStringLiteral("r") + QString::number(round) : QString());
        QVariantMap item = CloudTest::item(title, QString::number(i % 17 == 0 ? 0 : 1 + (i * 37) % 400));
        if (i % 40 == 5)
            item = CloudTest::selected(item);
        items.append(item);
    }
    return items;
}

QVariantList paletteItems()
{
    QVariantList items{CloudTest::item(QStringLiteral("totalDocs"), QStringLiteral("5000"))};
    for (int i = 0; i < 83; ++i)
        items.append(CloudTest::item(QString::number(i), QString::number(1 + (i * 53) % 700)));
    items.append(CloudTest::item(QStringLiteral("alpha"), QStringLiteral("40")));
    items.append(CloudTest::selected(CloudTest::item(QStringLiteral("removeGeniusSearch"), QString())));
    return items;
}

void paintInto(QWidget& cloud, QImage& target)
{
    target.fill(Qt::white);
    cloud.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

void run(const char* name, int runs, const std::function<void()>& work)
{
    timedRuns(name, 20, runs, work);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 2000;
    std::printf("load %.2f, rss at start %ld kB\n", loadAverage(), residentKb());

    CloudTest::CloudSection tags;
    VKTextCloudView text(&tags.controller);
    text.resize(360, 400);
    const QVariantList tagList = tagItems();
    tags.reply(tagList);
    tags.controller.section()->setFilterString(QStringLiteral("be"));

    CloudTest::CloudSection colours;
    VKPaletteView palette(&colours.controller);
    palette.resize(320, 140);
    colours.reply(paletteItems(), {{QStringLiteral("numberOfResults"), 5000}});

    for (const qreal scale : {1.0, 2.0}) {
        QImage textTarget(QSize(360, 400) * scale, QImage::Format_ARGB32_Premultiplied);
        textTarget.setDevicePixelRatio(scale);
        QImage paletteTarget(QSize(320, 140) * scale, QImage::Format_ARGB32_Premultiplied);
        paletteTarget.setDevicePixelRatio(scale);
        std::printf("scale %.0f\n", scale);
        run("text cloud, 200 tags: reply", runs, [&] {
            text.dataChanged();
            text.resize(360, int(text.requiredHeightToFitAllTags()));
            paintInto(text, textTarget);
        });
        int round = 0;
        std::vector<QVariantList> newReplies;
        for (int i = 0; i < runs + 20; ++i)
            newReplies.push_back(tagItems(int(scale) * 100000 + ++round));
        size_t next = 0;
        run("text cloud, 200 new tags: reply", runs, [&] {
            tags.reply(newReplies[next++ % newReplies.size()]);
            text.dataChanged();
            text.resize(360, int(text.requiredHeightToFitAllTags()));
            paintInto(text, textTarget);
        });
        tags.reply(tagList);
        text.dataChanged();
        run("text cloud, 200 tags: repaint", runs, [&] { paintInto(text, textTarget); });
        run("text cloud, 200 tags: layout only", runs, [&] {
            text.dataChanged();
            text.requiredHeightToFitAllTags();
        });
        run("palette cloud, 85 items: reply", runs, [&] {
            palette.dataChanged();
            palette.requiredHeightToFitAllTags();
            paintInto(palette, paletteTarget);
        });
        run("palette cloud, 85 items: repaint", runs, [&] { paintInto(palette, paletteTarget); });
    }
    std::printf("peak rss %ld kB\n", peakRssKb());
    return 0;
}
