// Pictures of the panel with none, one and several photographs selected, in a light and a dark
// palette at scale 1 and 2, saved where a person can look at them; a few pixel probes catch a
// panel that draws nothing.

#include "SelectionsTestSupport.h"

#include "platform/xattr/ExtendedAttributes.h"
#include "support/Pictures.h"
#include "xelvar/Xelvar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

using namespace SelectionsTest;

namespace {

// Sky, hills and sun with a little noise: close enough to a photograph to judge the panel by.
QImage landscape(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    // The remainder keeps the hue within the 0 to 359 that fromHsv accepts: seed 4 gives 360,
    // which becomes 0.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 40) % 360, 140, 235));
    sky.setColorAt(1, QColor::fromHsv((170 + seed * 40) % 360, 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(45, 200, 255));
    // The sun moves right with the seed, from 0.4 of the width for seed 1 to the right edge for
    // seed 4, where half of it is cut off.
    painter.drawEllipse(QPointF(size.width() * (0.2 + 0.2 * seed), size.height() * 0.25), size.height() * 0.09,
                        size.height() * 0.09);
    // A generator seeded from the argument gives the same ridges on every run, so the saved
    // pictures can be compared.
    QRandomGenerator random{quint32(seed + 7)};
    for (int hill = 0; hill < 3; ++hill) {
        // Each hill runs from the bottom left corner along its ridge to the bottom right. Ridges
        // start 0.15 of the height apart and vary by less than 0.1, so they do not cross, and each
        // later hill is painted lower and darker over the one before.
        QPainterPath path(QPointF(0, size.height()));
        for (int x = 0; x <= 10; ++x)
            path.lineTo(size.width() * x / 10.0, size.height() * (0.45 + 0.15 * hill + random.bounded(0.1)));
        path.lineTo(size.width(), size.height());
        painter.setBrush(QColor::fromHsv((90 + seed * 25 + hill * 15) % 360, 150 + hill * 30, 170 - hill * 40));
        painter.drawPath(path);
    }
    return image;
}

// The full-size image is kept beside the file so that requests can be answered from it without
// reading the file back.
struct Photo {
    QString path;
    SelectedResultPtr item;
    QImage image;
};

Photo photo(int seed, QSize size, const QString& palette, const QStringList& tags)
{
    Photo made;
    made.path = VoskTest::homeFolder() + QStringLiteral("/Pictures/selection-%1.jpg").arg(seed);
    QDir().mkpath(QFileInfo(made.path).path());
    made.image = landscape(seed, size);
    EXPECT_TRUE(made.image.save(made.path, "JPEG", 90));
    // The palette is stored after the image is saved, since it needs the file to be there.
    EXPECT_FALSE(Xelvar::setString(palette, kNembicPalette, made.path).has_value());
    made.item = result(made.path, size);
    made.item->dict.insert(QStringLiteral("tags"), tags);
    made.item->dict.insert(QStringLiteral("keywords"), QStringList{QStringLiteral("landscape")});
    // Seeds 1 to 4 give ratings of 4, 5, 3 and 4.
    made.item->dict.insert(QStringLiteral("rating"), 3.0f + float(seed % 3));
    return made;
}


} // namespace

using SelectionsPictures = SelectionsFixture;

TEST_F(SelectionsPictures, NoneOneAndSeveralPhotographs)
{
    // The pixel probes below use fixed coordinates that hold only for this view size.
    view().resize(900, 560);
    const QList<Photo> photos{
        photo(1, QSize(1600, 1067), QStringLiteral("xs.1.3.7.9.30.44.t123b"), {QStringLiteral("holiday"), QStringLiteral("hills")}),
        photo(2, QSize(1200, 1600), QStringLiteral("xs.2.4.8.t123b"), {QStringLiteral("holiday")}),
        photo(3, QSize(1600, 900), QStringLiteral("xs.5.6.10.t123b"), {QStringLiteral("holiday"), QStringLiteral("sun")}),
        photo(4, QSize(1000, 1000), QStringLiteral("xs.3.t123b"), {QStringLiteral("holiday")}),
    };
    QHash<QString, QImage> imageByURL;
    QList<SelectedResultPtr> items;
    for (const Photo& p : photos) {
        // The key is the image path without a size, the same form in which serve is given the URL.
        imageByURL.insert(ZBClientImageCache::documentImagePath(p.path), p.image);
        items << p.item;
    }
    // Colour 3 is in the first photograph's palette and is marked as searched, so the single
    // picture shows a swatch that stands out beside ordinary ones.
    window.paletteItems.insert(3, {{QStringLiteral("title"), QStringLiteral("yellow")}, {QStringLiteral("clickRemoves"), true}});
    for (int colour : {1, 7, 9, 30, 44})
        window.paletteItems.insert(colour, {{QStringLiteral("title"), QString::number(colour)}});
    // The download origin is set before the results are loaded, and only on the first photograph.
    ASSERT_EQ(ExtendedAttributes::set(photos[0].path, QStringLiteral("xdg.origin.url"), "https://example.org/hills.jpg"), 0);
    load(items);

    // The server's answer: the file's image fitted into the size asked for.
    const auto serve = [&](const QString& url, QSize size) {
        // The proportions are kept, so only one side need reach the size asked for: 1200 by 1600
        // fitted into 200 by 200 becomes 150 by 200.
        return imageByURL.value(url).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    const auto shoot = [&](const QString& name, const std::function<bool()>& ready) {
        // Answering inside the wait also serves requests that are made only while the event loop
        // runs. A failed assertion here leaves just this lambda; the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            answerImages(serve);
            return ready();
        }, 20000)) << name.toStdString();
        EXPECT_TRUE(VoskTest::savePictures(view(), QStringLiteral(VOSK_SELECTIONS_PICTURES), name)) << name.toStdString();
    };

    select({});
    shoot(QStringLiteral("none"), [] { return true; });
    const QImage none = VoskTest::drawnAtScale(view(), 1);
    int textPixels = 0;
    // Row 280 is the middle of the 560 high view. Pixels there that differ from the corner at 5, 5
    // are counted as text.
    for (int x = 300; x < 600; ++x)
        textPixels += none.pixelColor(x, 280) != none.pixelColor(5, 5);
    EXPECT_GT(textPixels, 20) << "the no-selection text in the middle";

    select({items[0]});
    // A width above 200 means that the large image is in, not one of thumbnail size.
    shoot(QStringLiteral("single"), [&] { return panel->singleSelectionLayer()->contents().width() > 200; });
    const QImage single = VoskTest::drawnAtScale(view(), 1);
    // The photograph fills the panel's height: its sky near the top, its hills near the bottom.
    EXPECT_GT(single.pixelColor(450, 60).blue(), 180);
    EXPECT_LT(single.pixelColor(450, 520).lightness(), 160);

    select(items);
    shoot(QStringLiteral("several"), [&] {
        for (const auto& layer : panel->imageLayers()) {
            // A thumbnail is ready when either side is 200, because a portrait photograph reaches
            // it only in height.
            if (layer->contents().size().width() != 200 && layer->contents().size().height() != 200)
                return false;
        }
        return true;
    });
    const QImage several = VoskTest::drawnAtScale(view(), 1);
    // The first thumbnail's middle shows its photograph, not the background.
    EXPECT_NE(several.pixelColor(120, 280), several.pixelColor(880, 280));
}
