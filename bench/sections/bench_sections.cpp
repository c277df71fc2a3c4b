// Main-thread time of a browser window's filter sections taking the replies of a new search state:
// each reply is read (binary property list), accepted by its section, handed to its cloud, laid
// out and sized, and then the two columns are painted. This is what a facet click costs the main
// thread, where the wheel's frames are drawn too: the goal is under 16 ms.
//
// The replies are made here in the shapes and at the sizes the server sends for a library of
// 100,000 indexed images: its lists are bounded by their own limits, not by the number of images
// (200 tags, 199 folders, every colour, all sizes, ratings and types), and their counts run to
// 100,000. Two sets of replies alternate, as two states would, so every take changes the clouds.
//
// Cases, each on the same replies: reading the property lists alone (the floor), taking them
// (read, accept, lay out), and taking and painting at scale 1 and 2. Prints median, fastest and
// slowest, CPU time beside wall time, and resident memory.

#include "clouds/VKCloudView.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBQueueRequest.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"
#include "searchclient/VKSectionWindow.h"
#include "sections/VKSectionTable.h"
#include "support/BenchApplication.h"
#include "support/BenchSpread.h"
#include "support/BenchTimedRuns.h"
#include "support/BenchUsage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kImages = 100000;

struct NoWindow : VKSectionWindow, VKCloudWindow {
    void layoutViewControllers() override {}
    void sectionFrameDidChange(VKSectionViewController*) override {}
    VKSimpleToolTip* simpleToolTip() const override { return nullptr; }
    void showPathStatus(const QString&) override {}
    int numberOfResults() const override { return kImages; }
};

QVariantMap item(const QString& title, int count, const QVariantMap& more = {})
{
    QVariantMap map = more;
    map.insert(QStringLiteral("title"), title);
    map.insert(QStringLiteral("count"), QString::number(count));
    map.insert(QStringLiteral("url"), QStringLiteral("con=~&tag=") + title + QLatin1Char('&'));
    return map;
}

QByteArray replyOf(const QVariantList& items, int variant)
{
    return PropertyList::encode(QVariantMap{
        {QStringLiteral("mainCategoryID"), QStringLiteral("main")},
        {QStringLiteral("categoriesList"), QVariantList{QVariantMap{{QStringLiteral("ID"), QStringLiteral("main")},
                                                                    {QStringLiteral("items"), items}}}},
        {QStringLiteral("numberOfResults"), kImages - variant},
        {QStringLiteral("searchdone"), true},
        {QStringLiteral("sectionSummary"), variant ? QStringLiteral("beach") : QStringLiteral("All")},
        {QStringLiteral("searchDescription"), QStringLiteral("Images in Pictures")},
        {QStringLiteral("templateURL"), QStringLiteral("con=xxx_path_xxx&")},
        {QStringLiteral("computerURL"), QStringLiteral("con=ZBComputer&")},
        {QStringLiteral("locationPath"), QStringLiteral("~/Pictures")},
    });
}

// The items a section lists for a library of kImages images; variant shifts the counts.
QVariantList itemsFor(const QString& section, int variant)
{
    static const char* const words[] = {"holiday", "beach", "family", "Lisbon", "sunset", "portrait", "street",
                                        "garden", "river", "market", "architecture", "night", "snow", "friends"};
    QVariantList items;
    const auto count = [variant](int i, int spread) { return 1 + (i * 7919 + variant * 104729) % spread; };
    if (section == u"tagsList") {
        for (int i = 0; i < 200; ++i)
            items.append(item(QString::fromLatin1(words[i % 14]) + QString::number(i), count(i, 30000)));
    } else if (section == u"locationsList") {
        for (int i = 0; i < 199; ++i) {
            const QString name = QString::fromLatin1(words[(i * 5) % 14]) + QString::number(2000 + i);
            items.append(item(name, count(i, 3000), {{QStringLiteral("filePath"), QStringLiteral("/home/me/Pictures/") + name}}));
        }
    } else if (section == u"paletteList") {
        items.append(item(QStringLiteral("totalDocs"), kImages));
        for (int i = 0; i < 83; ++i)
            items.append(item(QString::number(i), count(i, 40000)));
        items.append(item(QStringLiteral("alpha"), count(1, 500)));
    } else if (section == u"sizeList") {
        for (const char* size : {"tiny", "small", "medium", "medium+", "large", "xlarge", "huge", "narrow", "tall", "square",
                                 "4:3", "35mm", "16:9", "wide", "panorama"})
            items.append(item(QString::fromLatin1(size), count(items.size(), kImages)));
    } else if (section == u"ratingList") {
        for (const char* stars : {"unrated", "★", "★★", "★★★", "★★★★", "★★★★★"})
            items.append(item(QString::fromUtf8(stars), count(items.size(), kImages)));
    } else if (section == u"fileTypesList") {
        for (const char* type : {"JPEG", "PNG", "TIFF", "HEIF", "GIF", "WebP", "Raw (Canon)", "Raw (Nikon)", "Raw (Sony)", "DNG",
                                 "Photoshop", "SVG", "BMP", "PDF", "ICO", "TGA", "OpenEXR", "JPEG 2000", "AVIF", "PSB"})
            items.append(item(QString::fromLatin1(type), count(items.size(), kImages)));
    } else if (section == u"spotlightList") {
        items.append(item(QStringLiteral("search"), 0));
    }
    return items;
}

void run(const char* name, int runs, const std::function<void()>& work)
{
    timedRuns(name, 10, runs, work);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    std::printf("load %.2f, rss at start %ld kB\n", loadAverage(), residentKb());

    // A window's filter sections in two columns of 380, as the window lays them out.
    NoWindow window;
    VKSearchController search(VKSearchController::Servers{});
    QLineEdit searchField;
    QWidget columns;
    columns.resize(760, 1200);
    std::vector<std::unique_ptr<VKSectionViewController>> owned;
    std::vector<VKSectionViewController*> sections;
    for (const VKSectionTableRow& row : browserSectionTable()) {
        std::unique_ptr<VKSectionViewController> controller = makeFilterSectionViewController(row.sectionName, &window, &window, &searchField);
        if (!controller)
            continue;
        search.addSection(controller->sectionRef());
        if (row.place == VKSectionPlace::LeftColumn || row.place == VKSectionPlace::RightColumn) {
            controller->setParent(&columns);
            controller->setGeometry(row.place == VKSectionPlace::LeftColumn ? 0 : 380, 0, 380, 100);
        }
        sections.push_back(controller.get());
        owned.push_back(std::move(controller));
    }
    columns.show();
    search.setSearchStateURL(QStringLiteral("con=~&"), true);

    std::vector<QByteArray> replies[2];
    qsizetype bytes = 0;
    for (int variant = 0; variant < 2; ++variant) {
        for (VKSectionViewController* controller : sections) {
            replies[variant].push_back(replyOf(itemsFor(controller->section()->sectionName(), variant), variant));
            bytes += replies[variant].back().size();
        }
    }
    std::printf("%zu sections, replies of %lld bytes a state\n", sections.size(), (long long)(bytes / 2));

    int turn = 0;
    const auto take = [&] {
        const std::vector<QByteArray>& set = replies[turn++ % 2];
        for (size_t i = 0; i < sections.size(); ++i) {
            VKSection* section = sections[i]->section();
            auto request = std::make_shared<ZBQueueRequest>(section->sectionURLStringWithFilter());
            request->setData(set[i]);
            section->requestSucceeded(request);
        }
        // The folders section's old summary menu goes when the event loop next turns; here it turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    run("read the replies only", runs, [&] {
        for (const QByteArray& data : replies[turn++ % 2])
            PropertyList::decode(data);
    });
    run("take the replies (read, accept, lay out)", runs, take);
    for (const qreal scale : {1.0, 2.0}) {
        QImage target(columns.size() * scale, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(scale);
        const QByteArray name = QByteArray("take and paint, scale ") + QByteArray::number(int(scale));
        run(name.constData(), runs, [&] {
            take();
            target.fill(Qt::white);
            columns.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    }
    std::printf("peak rss %ld kB\n", peakRssKb());
    return 0;
}
