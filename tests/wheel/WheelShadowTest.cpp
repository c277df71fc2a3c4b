/*
 * These tests check a drop shadow that is drawn once around a 256-pixel square hole and cut into
 * four strips and four corners, so that it can frame layers of other sizes. They first check the
 * measures and the picture itself, then where the eight pieces land on a layer. A last test checks
 * the answers of the item base class when nothing is overridden.
 */
#include "platform/layers/Layer.h"
#include "wheel/ZBCAImage.h"
#include "wheel/ZBShadowImage.h"

#include <gtest/gtest.h>

namespace {

// The side is 256 plus the margin twice: 256 + 34 = 290. A strip leaves out the corner amount at
// both ends, so 256 - 22 = 234, and a corner piece is thickness plus corner amount square, here
// 22.
TEST(ShadowImage, MeasuresFollowOffsetAndRadius)
{
    struct Case {
        QSizeF offset;
        float radius;
        int side, thickness, corner, strip, minimum;
    } cases[] = {
        {{2.0, -4.0}, 9.0f, 290, 11, 11, 234, 27}, // the wheel's shadow: margin 17
        {{0.0, 0.0}, 0.0f, 260, 2, 0, 256, 0},     // margin 2
    };
    for (const Case& c : cases) {
        const ZBShadowImage shadow(c.offset, c.radius, Qt::gray);
        EXPECT_EQ(shadow.entireImage().size(), QSize(c.side, c.side));
        EXPECT_EQ(shadow.stripThickness(), c.thickness);
        EXPECT_EQ(shadow.cornerAmount(), c.corner);
        EXPECT_EQ(shadow.stripLongSize(), c.strip);
        EXPECT_EQ(shadow.minimumSideLength(), c.minimum);
        EXPECT_EQ(shadow.topStrip().size(), QSize(c.strip, c.thickness));
        EXPECT_EQ(shadow.leftStrip().size(), QSize(c.thickness, c.strip));
        EXPECT_EQ(shadow.bottomRightCorner().size(), QSize(c.thickness + c.corner, c.thickness + c.corner));
    }
}

TEST(ShadowImage, ShadowFallsBelowTheHoleWhichStaysClear)
{
    const ZBShadowImage shadow(QSizeF(2.0, -4.0), 9.0f, Qt::gray);
    const QImage& image = shadow.entireImage();
    const int middle = image.width() / 2;
    EXPECT_EQ(image.pixelColor(middle, middle).alpha(), 0) << "the hole";
    // Rows 17..272 are the hole; the shadow lies 4 pixels lower than the hole.
    const int above = image.pixelColor(middle, 17 - 3).alpha();
    const int below = image.pixelColor(middle, 273 + 3).alpha();
    // The negative height in the offset moves the shadow down the picture, so the rows under the
    // hole are the darker ones.
    EXPECT_GT(below, above);
    EXPECT_GT(below, 60);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the far corner";
}

// In the layer's coordinates y grows upwards, so the top strip starts at y 60. Strips stop 11
// short of each end, giving 100 - 22 = 78 and 60 - 22 = 38, and the corners fill the gaps.
TEST(ShadowImage, PiecesHangAroundTheLayerAndCornersReachIntoIt)
{
    const ZBShadowImage shadow(QSizeF(2.0, -4.0), 9.0f, Qt::gray);
    auto target = Layer::create();
    target->setBounds(QRectF(0, 0, 100, 60));
    shadow.addToLayer(*target);
    target->layoutIfNeeded();
    ASSERT_EQ(target->sublayers().size(), 8u);
    const auto frame = [&](int i) { return target->sublayers()[size_t(i)]->frame(); };
    EXPECT_EQ(frame(0), QRectF(11, 60, 78, 11)) << "top strip";
    EXPECT_EQ(frame(1), QRectF(-11, 11, 11, 38)) << "left strip";
    EXPECT_EQ(frame(2), QRectF(11, -11, 78, 11)) << "bottom strip";
    EXPECT_EQ(frame(3), QRectF(100, 11, 11, 38)) << "right strip";
    // The top-left corner is a point at (11, 49) showing its 22-pixel piece up and to the left.
    const Layer& topLeft = *target->sublayers()[4];
    EXPECT_EQ(topLeft.frame(), QRectF(11, 49, 0, 0));
    // Seen from the target, this covers x -11 to 11 and y 49 to 71, so it reaches 11 pixels into
    // the layer and meets the top and left strips exactly.
    EXPECT_EQ(topLeft.drawnRect(), QRectF(-22, 0, 22, 22)) << "left of and above its point";
    for (const auto& piece : target->sublayers())
        EXPECT_FALSE(piece->isDoubleSided());
}

struct Unnamed : ZBCAImage {};

TEST(WheelItem, BaseAnswersArePlaceholders)
{
    const Unnamed item;
    // The text between the two checked ends contains an address that differs from run to run, so
    // only the start and the end are compared.
    EXPECT_TRUE(item.description().startsWith(QStringLiteral("<ZBCAImage: 0x")));
    EXPECT_TRUE(item.description().endsWith(QStringLiteral("; name needed>")));
    EXPECT_EQ(item.name(), QStringLiteral("name needed"));
    EXPECT_EQ(item.filePath(), QStringLiteral("filePath needed"));
    EXPECT_TRUE(item.imageOfSize(QSizeF(200, 200)).isNull());
    EXPECT_EQ(item.rating(), 0.0f);
    EXPECT_TRUE(item.userTags().isEmpty());
    EXPECT_TRUE(item.theItemDict().isEmpty());
}

} // namespace
