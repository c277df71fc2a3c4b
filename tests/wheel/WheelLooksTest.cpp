// The wheel as a user sees it on a light and a dark results background, at a screen density of 1
// and 2: pictures saved for a person to look at, and pixel probes of what can be checked there
// (legible texts, a visible selection, a large photo keeping its aspect, shadows that do not glow,
// the position markers inside the view). Also: thumbnails are asked for in device pixels.

#include "WheelFixture.h"

#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"
#include "support/Pictures.h"
#include "wheel/ZBCAImageLayout.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const QString kBackgroundKey = QStringLiteral("VKResultsBackgroundColour");
const QColor kDarkBackground(34, 36, 40);

// Sets the results background for the life of a test; the wheel reads it when it is built.
struct ResultsBackground {
    explicit ResultsBackground(const QColor& colour)
    {
        UserDefaults::standardUserDefaults().setObject(zbUserDefaultsDataForColor(colour), kBackgroundKey);
    }
    ~ResultsBackground() { UserDefaults::standardUserDefaults().removeObjectForKey(kBackgroundKey); }
};

double luminance(const QColor& c)
{
    return ZBCAImageLayout::relativeLuminance(c);
}

double contrast(const QColor& a, const QColor& b)
{
    return ZBCAImageLayout::contrastRatio(luminance(a), luminance(b));
}

// Where a layer is drawn, in the picture's pixels.
QRect drawnRect(WheelFixture& wheel, Layer* layer, qreal scale)
{
    const QRectF inRoot = layer->convertRectTo(layer->bounds(), wheel.controller->rootLayer(), LayerTree::Presentation);
    const QRectF inWidget = QRectF(wheel.view.toWidgetPoint(inRoot.topLeft()), wheel.view.toWidgetPoint(inRoot.bottomRight())).normalized();
    return QRectF(inWidget.topLeft() * scale, inWidget.size() * scale).toAlignedRect();
}

// The strongest contrast of a pixel inside rect against the background colour: a text's core.
double strongestContrast(const QImage& picture, const QRect& rect, const QColor& background)
{
    double best = 1.0;
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, contrast(picture.pixelColor(x, y), background));
    }
    return best;
}

struct Look {
    bool dark;
    qreal scale;
    const char* name;
};

const Look kLooks[] = {{false, 1, "light-x1"}, {false, 2, "light-x2"}, {true, 1, "dark-x1"}, {true, 2, "dark-x2"}};

// Front column at rest on 40: count 40 on top (a panorama larger than its slot), 41 below it.
struct LooksScene {
    ResultsBackground background;
    WheelFixture wheel;
    QList<ZBCAImagePtr> items;
    qreal scale;

    explicit LooksScene(const Look& look)
        : background(look.dark ? kDarkBackground : QColor(Qt::white)), scale(look.scale)
    {
        for (int i = 0; i < 200; ++i) {
            auto item = makeItem(i);
            item->image = photo(i, i == 40 ? QSize(640, 360) : QSize(200, 150));
            item->stars = float(i % 6);
            item->tags = QStringList{QStringLiteral("holiday"), QStringLiteral("sea")};
            items.append(item);
        }
        wheel.controller->newResults(items, 0, 1441);
        wheel.restAt(40);
        picture(); // the first paint tells the wheel the density it is drawn at
        wheel.controller->updateImages(false, false);
    }

    Layer* doc(int count) const { return wheel.controller->docLayerAtCount(count); }
    Layer* sublayer(int count, const char* name) const { return doc(count)->sublayerNamed(QString::fromLatin1(name)); }
    QImage picture() { return VoskTest::drawnAtScale(wheel.view, scale).convertToFormat(QImage::Format_ARGB32); }
    QColor root() const { return wheel.controller->rootLayer()->backgroundColor(); }
};

class WheelLooks : public ::testing::TestWithParam<Look> {};

TEST_P(WheelLooks, TextsAreLegibleOnTheResultsBackground)
{
    LooksScene scene(GetParam());
    scene.wheel.controller->setSelections({scene.items[41]}, true);
    scene.wheel.controller->updateImages(false, false);
    scene.wheel.controller->updateHoveredDoc(QPointF(720, 140)); // over count 40
    const QImage picture = scene.picture();
    const QString folder = QStringLiteral(VOSK_WHEEL_PICTURES);
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/wheel-%2.png").arg(folder, QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(picture.save(file));

    EXPECT_EQ(scene.root(), GetParam().dark ? kDarkBackground : QColor(Qt::white)) << "the root shows the results background";
    EXPECT_EQ(picture.pixelColor(3, 3), scene.root());
    for (const char* name : {"hoveredNameLayer", "hoveredTagsLayer", "widthLayer", "heightLayer"}) {
        Layer* text = scene.sublayer(40, name);
        ASSERT_FALSE(text->isHidden()) << name;
        EXPECT_GE(strongestContrast(picture, drawnRect(scene.wheel, text, scene.scale), scene.root()), 4.5)
            << name << " in " << file.toStdString();
    }
    // The selected result's name on its plate.
    Layer* title = scene.sublayer(41, "nameLayer");
    ASSERT_FALSE(title->isHidden());
    const QRect plate = drawnRect(scene.wheel, title, scene.scale);
    const QColor plateColour = picture.pixelColor(plate.left() + int(3 * scene.scale), plate.center().y());
    EXPECT_GE(strongestContrast(picture, plate.adjusted(int(8 * scene.scale), 0, int(-8 * scene.scale), 0), plateColour), 4.5)
        << file.toStdString();
}

TEST_P(WheelLooks, StarsShowAndShadowsDarkenTheBackground)
{
    LooksScene scene(GetParam());
    const QImage picture = scene.picture();
    // Count 41 has 5 stars, beside its photo on the root.
    Layer* stars = scene.sublayer(41, "ratingLayer5");
    ASSERT_FALSE(stars->isHidden());
    EXPECT_GE(strongestContrast(picture, drawnRect(scene.wheel, stars, scene.scale), scene.root()), 1.5)
        << "stars stand out from the background";
    // Just below the front photo of count 41 the shadow darkens the background, never lightens it.
    const QRect photo = drawnRect(scene.wheel, scene.doc(41), scene.scale);
    const QColor shadow = picture.pixelColor(photo.center().x(), photo.bottom() + int(4 * scene.scale));
    EXPECT_LT(luminance(shadow), luminance(scene.root()));
}

TEST_P(WheelLooks, SelectionOutlinesThePhotoItself)
{
    LooksScene scene(GetParam());
    const QRect photo = drawnRect(scene.wheel, scene.doc(41), scene.scale);
    const QPoint edge(photo.center().x(), photo.top() + int(2 * scene.scale));
    const QPoint middle = photo.center();
    const QImage unselected = scene.picture();
    scene.wheel.controller->setSelections({scene.items[41]}, true);
    scene.wheel.controller->updateImages(false, false);
    const QImage selected = scene.picture();
    EXPECT_NE(selected.pixelColor(edge), unselected.pixelColor(edge)) << "the outline is drawn over the photo";
    EXPECT_EQ(selected.pixelColor(middle), unselected.pixelColor(middle)) << "the photo itself is unchanged";
}

TEST_P(WheelLooks, LargePhotoKeepsItsAspectAndItsShadowHugsIt)
{
    LooksScene scene(GetParam());
    Layer* doc = scene.doc(40);
    const QSizeF size = doc->bounds().size();
    EXPECT_EQ(size.width(), 200.0);
    EXPECT_NEAR(size.height(), size.width() * 360.0 / 640.0, 1.0);
    EXPECT_EQ(scene.sublayer(40, "imageLayer")->bounds().size(), size);

    // Drawn: the photo's height against its width, within a pixel, and no band above or below it.
    const QImage picture = scene.picture();
    const QRect photo = drawnRect(scene.wheel, doc, scene.scale);
    EXPECT_NEAR(photo.height(), photo.width() * 360.0 / 640.0, 1.0 + scene.scale);
    const QColor justAbove = picture.pixelColor(photo.center().x(), photo.top() - int(std::ceil(scene.scale)));
    EXPECT_LT(contrast(justAbove, picture.pixelColor(photo.center().x(), photo.top() - int(30 * scene.scale))), 1.2)
        << "above the photo lies the background, not a card";
}

TEST_P(WheelLooks, PositionMarkersLieInsideTheViewAtBothEndsOfTheList)
{
    LooksScene scene(GetParam());
    ZBCAController& controller = *scene.wheel.controller;
    const QRectF view = controller.rootLayer()->bounds();
    for (const double position : {0.0, 1440.0}) {
        scene.wheel.restAt(position);
        for (Layer* marker : {controller.scrollPositionLayer(), controller.targetScrollPositionLayer()}) {
            const QRectF drawn = marker->convertRectTo(marker->bounds(), controller.rootLayer(), LayerTree::Presentation);
            EXPECT_TRUE(view.contains(drawn)) << marker->name().toStdString() << " at " << position << ": ("
                                              << drawn.left() << ", " << drawn.top() << ") to (" << drawn.right()
                                              << ", " << drawn.bottom() << ")";
        }
        EXPECT_NEAR(controller.centralDocPositionNOW(), position, 1e-9) << "the scroller still encodes the position";
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDarkAtScale1And2, WheelLooks, ::testing::ValuesIn(kLooks),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(WheelThumbnails, AskedForInDevicePixels)
{
    struct SizeRecorder : TestItem {
        mutable QList<QSizeF> asked;
        QImage imageOfSize(QSizeF size) const override
        {
            asked.append(size);
            return TestItem::imageOfSize(size);
        }
    };
    for (const qreal scale : {1.0, 2.0}) {
        WheelFixture wheel;
        auto item = std::make_shared<SizeRecorder>();
        *static_cast<TestItem*>(item.get()) = *makeItem(0);
        item->image = photo(0, (QSizeF(200, 150) * scale).toSize());
        wheel.controller->newResults({item}, 0, 1);
        VoskTest::drawnAtScale(wheel.view, scale);
        wheel.controller->updateImages(false, false);
        ASSERT_FALSE(item->asked.isEmpty());
        EXPECT_EQ(item->asked.last(), QSizeF(200, 200) * scale);
        EXPECT_EQ(wheel.controller->docLayerAtCount(0)->bounds().size(), QSizeF(200, 150)) << "shown at its size in points";
    }
}

TEST(WheelFrames, MovingWheelAsksForFramesAtTheDisplayRateAndAWheelAtRestForNone)
{
    WheelFixture wheel;
    wheel.load(0, 200, 1441);
    wheel.restAt(20);
    VoskTest::drawnAtScale(wheel.view, 1);
    EXPECT_FALSE(wheel.view.isPacingFrames()) << "at rest";

    QSignalSpy frames(&wheel.view, &LayerHostWidget::frameRequested);
    wheel.controller->updateCentralDoc(60, false);
    VoskTest::drawnAtScale(wheel.view, 1);
    ASSERT_TRUE(wheel.view.isPacingFrames());
    EXPECT_LE(wheel.view.frameInterval(), 17) << "at least 60 frames a second";
    QTRY_VERIFY(frames.count() >= 3); // the injected clock holds the wheel mid-spin
    wheel.clock.advance(10.0);
    QTRY_VERIFY(!wheel.view.isPacingFrames());
}

} // namespace
