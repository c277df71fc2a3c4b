// What a user sees: a wheel of generated thumbnails drawn offscreen, checked at a few pixels.
// The picture is saved beside the test binary as wheel.png for a person to look at.

#include "WheelFixture.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

bool isItemColour(const QColor& c)
{
    return c.hsvSaturation() > 150 && c.value() > 100;
}

TEST(WheelRendering, FrontSlotAtTheCentreWithShadowsAndNoBackFaces)
{
    WheelFixture wheel;
    QList<ZBCAImagePtr> items;
    for (int i = 0; i < 200; ++i) {
        auto item = makeItem(i);
        item->image = photo(i);
        item->stars = float(i % 6);
        item->tags = i % 4 == 0 ? QStringList{QStringLiteral("holiday")} : QStringList();
        items.append(item);
    }
    wheel.controller->newResults(items, 0, 1441);
    wheel.restAt(40); // count 40: column 20, row 0, at the front
    wheel.controller->setSelections({items[41]}, true);
    wheel.controller->updateImages(false, false);
    wheel.controller->updateHoveredDoc(QPointF(940, 360));

    const QImage shot = wheel.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("wheel.png"));
    shot.save(file);
    ASSERT_EQ(shot.size(), QSize(1440, 500));

    // The front slot of the upper row, face on: image pixels at scale 1 (the hill of item 40).
    EXPECT_TRUE(near(shot.pixelColor(660, 205), itemColour(40))) << file.toStdString();
    EXPECT_EQ(wheel.controller->docAtPoint(QPointF(720, 140)), items[40]) << "a click there hits the front item";
    EXPECT_EQ(wheel.controller->docAtPoint(QPointF(720, 360)), items[41]);
    // Shadows: below the front image (it ends at y 215) the background is darkened, further down it is not.
    EXPECT_LT(shot.pixelColor(720, 219).value(), 235);
    EXPECT_EQ(shot.pixelColor(720, 234).value(), 255);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
}

TEST(WheelRendering, BackOfTheWheelIsNeverDrawnOrHit)
{
    WheelFixture wheel;
    // At rest on 0, counts 16..30 lie in columns 8..15: all on the back half.
    wheel.load(16, 15, 1441);
    wheel.controller->updateImages(false, false);
    EXPECT_FALSE(wheel.controller->docLayerAtCount(20)->isHidden()) << "filled, though facing away";
    const QImage shot = wheel.view.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < 490; y += 3) { // below: the position markers
        for (int x = 0; x < shot.width(); x += 3)
            coloured += isItemColour(shot.pixelColor(x, y)) ? 1 : 0;
    }
    EXPECT_EQ(coloured, 0);
    for (int x = 20; x < 1440; x += 40)
        EXPECT_EQ(wheel.controller->docAtPoint(QPointF(x, 140)), nullptr) << x;
}

TEST(WheelRendering, TurnedWheelIsHitOnItsFrontFace)
{
    WheelFixture wheel;
    wheel.load(0, 200, 1441);
    wheel.controller->updateCentralDoc(34, false);
    wheel.clock.advance(0.8); // mid-spin, turned between columns
    wheel.controller->updateImages(false, false);
    const double p = wheel.controller->centralDocPositionNOW();
    const int front = 2 * int(p / 2 + 0.5); // the upper slot of the column nearest the front
    const ZBCAImagePtr hit = wheel.controller->docAtPoint(QPointF(720, 140));
    ASSERT_NE(hit, nullptr);
    // Half a turn away the back of the wheel shows the same place; the front item is hit.
    const int hitCount = hit->filePath().mid(8).chopped(4).toInt();
    EXPECT_LE(std::abs(hitCount - front), 2) << "position " << p;
}

} // namespace
