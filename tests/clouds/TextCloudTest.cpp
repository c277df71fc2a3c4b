// The text cloud: its lines, sizes, colours and best match, and the cloud laid out for real.

#include "CloudTestSupport.h"

#include "clouds/VKTextCloudLayout.h"
#include "clouds/VKTextCloudView.h"

#include <gtest/gtest.h>

using CloudTest::item;
using CloudTest::selected;

TEST(TextCloudLines, FillTheWidthBreakBeforeOverflowAndLeaveTheLastLineRagged)
{
    const double gap = 6.75;
    struct Case {
        const char* name;
        QList<double> widths;
        int first;
        int count;
        double spacing;
    };
    // The line is 100 wide in every case. In the first, three words take 60 and a fourth would
    // need 110 plus gaps, so the spare 40 is split over two gaps of 20. 50 + 45 + 6.75 is 101.75
    // and breaks, while 47 + 46.25 + 6.75 is exactly 100 and fits. On a last line, 20 + 20 would
    // need a gap of 60 and so keeps 13.5, but 45 + 44 needs only 11 and is justified.
    const Case cases[] = {
        {"a full line is justified to the edge", {20, 20, 20, 50}, 0, 3, 20},
        {"a word wider than the line stands alone", {150, 10}, 0, 1, 0},
        {"two words that need more than the width with one gap part", {50, 45}, 0, 1, 0},
        {"exactly the width with one gap still fits", {47, 46.25, 5}, 0, 2, 100 - 93.25},
        {"the short last line keeps twice the gap", {20, 20}, 0, 2, 2 * gap},
        {"the last line is justified when that stretches it little", {45, 44}, 0, 2, 11},
        {"a line after the first", {150, 20, 20, 20}, 1, 3, 2 * gap},
        {"one word on the last line", {60, 60}, 1, 1, 0},
        {"past the end", {60}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const VKTextCloudLayout::Line line = VKTextCloudLayout::lineStartingAt(c.widths, c.first, 100, gap);
        EXPECT_EQ(line.first, c.first) << c.name;
        EXPECT_EQ(line.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(line.spacing, c.spacing) << c.name;
    }
}

TEST(TextCloudRelevance, EqualCountsGetOneSizeAndHuesWrapAroundTheWheel)
{
    // Counts as close as 5 and 5.009 are not ranked but get the fixed relevance 0.3, and so the
    // size 9.01 + 9 x 0.3 = 11.71.
    EXPECT_DOUBLE_EQ(VKTextCloudLayout::relativeRelevance(5, 5, 5.009), 0.3);
    EXPECT_NEAR(VKTextCloudLayout::fontSize(0.3), 11.71, 1e-9);
    EXPECT_DOUBLE_EQ(VKTextCloudLayout::relativeRelevance(2, 2, 6), 0.0);
    EXPECT_DOUBLE_EQ(VKTextCloudLayout::relativeRelevance(6, 2, 6), 1.0);
    // Not linear: 3 lies a quarter of the way from 2 to 6, and 0.5 is the square root of 0.25.
    EXPECT_DOUBLE_EQ(VKTextCloudLayout::relativeRelevance(3, 2, 6), 0.5);
    EXPECT_NEAR(VKTextCloudLayout::fontSize(0), 9.01, 1e-9);
    EXPECT_NEAR(VKTextCloudLayout::fontSize(1), 18.01, 1e-9);

    struct Case {
        double colour, range, r, hue;
    };
    // The hue is colour + range x r with whole turns dropped: 0.2 + 0.4 x 0.3 = 0.32, 0.8 + 0.2 =
    // 1 becomes 0, 0.8 + 0.4 = 1.2 becomes 0.2, and 0.9 + 0.2 = 1.1 becomes 0.1.
    const Case cases[] = {{0.2, 0.4, 0.3, 0.32}, {0.8, 0.2, 1, 0.0}, {0.8, 0.4, 1, 0.2}, {0.9, 0.4, 0.5, 0.1}};
    for (const Case& c : cases)
        EXPECT_NEAR(VKTextCloudLayout::hue(c.colour, c.range, c.r), c.hue, 1e-9) << c.colour << " + " << c.range << " x " << c.r;
}

TEST(TextCloudBestMatch, PrefersANameThatBeginsWithTheFilterAndNeverAnAppliedOrEmptyItem)
{
    const auto titles = [](std::initializer_list<QVariantMap> items) { return QVariantList(items.begin(), items.end()); };
    const QVariantMap abbey = item(QStringLiteral("Abbey"), QStringLiteral("3"));
    const QVariantMap beach = item(QStringLiteral("beach"), QStringLiteral("5"));
    const QVariantMap bern = item(QStringLiteral("Bern"), QStringLiteral("2"));
    const QVariantMap honey = item(QStringLiteral("Honey"), QStringLiteral("1"));
    struct Case {
        const char* name;
        QVariantList items;
        const char* filter;
        int best;
    };
    // The expected numbers are indexes into the whole list, so items that cannot match still
    // count: Bern behind an applied beach is 1. "ey" occurs in Honey but begins no title, so the
    // first item, Abbey, is taken. That fallback passes over applied and empty items too, and
    // gives -1 when nothing else is left.
    const Case cases[] = {
        {"first name beginning with the filter", titles({abbey, beach, bern}), "be", 1},
        {"case ignored", titles({abbey, beach, bern}), "BE", 1},
        {"no name begins with it: the first item", titles({abbey, honey}), "ey", 0},
        {"no filter, no match", titles({abbey, beach}), "", -1},
        {"an empty item is never the match", titles({item(QStringLiteral("beach"), QStringLiteral("0")), bern}), "be", 1},
        {"an applied item is never the match", titles({selected(beach), bern}), "be", 1},
        {"only applied and empty items", titles({selected(beach), item(QStringLiteral("Bern"), QStringLiteral("0"))}), "be", -1},
        {"blanks around a title are not part of its name", titles({abbey, item(QStringLiteral("  beach\t"), QStringLiteral("2"))}), "be", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VKTextCloudLayout::bestMatchIndex(c.items, QString::fromLatin1(c.filter)), c.best) << c.name;
}

namespace {

// The cloud keeps to the section's controller, so section must be declared first: it is then built
// before the cloud and destroyed after it.
struct TextCloudFixture : testing::Test {
    CloudTest::CloudSection section;
    VKTextCloudView cloud{&section.controller};

    void show(const QVariantList& items, int width)
    {
        // The order matters: the section needs its items before the cloud is told of them, and the
        // width must be set before the height is asked for, since the width decides how many lines
        // there are.
        section.reply(items);
        cloud.dataChanged();
        cloud.resize(width, 10);
        cloud.resize(width, int(cloud.requiredHeightToFitAllTags()));
        cloud.grab();  // paints, as the section's redraw would
    }

    // Every item's rectangle as the cloud hit-tests it, found from the inside of the rectangle.
    QList<QRectF> rects()
    {
        QList<QRectF> found;
        // An item that no point hits keeps its null rectangle, which is how the tests notice it.
        for (int i = 0; i < cloud.drawnItems().size(); ++i)
            found.append(QRectF());
        for (int y = 0; y < cloud.height(); ++y) {
            for (int x = 0; x < cloud.width(); ++x) {
                const QVariantMap hit = cloud.pointToItem(QPointF(x + 0.5, y + 0.5));
                // Items are found by value, so two equal items would both count as the first one;
                // the items shown must differ.
                const qsizetype index = cloud.drawnItems().indexOf(hit);
                if (index >= 0 && found[index].isNull())
                    found[index] = cloud.pointToItemRect(QPointF(x + 0.5, y + 0.5));
            }
        }
        return found;
    }
};

QVariantList tags(int count)
{
    QVariantList items;
    // Titles repeat one to three times to vary the widths, and the counts run through 1 to 13.
    // Item 4, for example, is "tag04tag04" with the count 1 + 28 % 13 = 3.
    for (int i = 0; i < count; ++i)
        items.append(item(QStringLiteral("tag%1").arg(i, 2, 10, QLatin1Char('0')).repeated(1 + i % 3), QString::number(1 + (i * 7) % 13)));
    return items;
}

} // namespace

TEST_F(TextCloudFixture, LinesFillTheWidthWithoutOverlapAndTheHeightHoldsThemAll)
{
    QVariantList items = tags(30);
    items[4] = selected(items[4].toMap());
    show(items, 320);
    const QList<QRectF> placed = rects();
    ASSERT_EQ(placed.size(), 30);
    // The map sorts its keys, so the last key is the bottom line. Words join their line in item
    // order, and the check of the right edge below takes the last one as the rightmost.
    QMap<qreal, QList<QRectF>> lines;  // by bottom edge
    for (int i = 0; i < placed.size(); ++i) {
        ASSERT_FALSE(placed[i].isNull()) << "item " << i << " cannot be hit";
        EXPECT_GE(placed[i].left(), 0) << i;
        EXPECT_LE(placed[i].right(), 320.001) << i;
        EXPECT_LE(placed[i].bottom(), cloud.height()) << i;
        lines[placed[i].bottom()].append(placed[i]);
        // Lines are as high as the large font less its leading, so only words of one line must
        // keep clear of each other.
        for (int j = 0; j < i; ++j) {
            if (placed[j].bottom() == placed[i].bottom()) {
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " overlaps " << j;
            }
        }
    }
    // Three lines or more give the next loop at least two justified lines to check.
    ASSERT_GE(lines.size(), 3);
    // Every line but the last reaches the right edge; the last keeps twice the gap or less.
    const QList<qreal> bottoms = lines.keys();
    for (qsizetype l = 0; l + 1 < bottoms.size(); ++l)
        EXPECT_NEAR(lines[bottoms[l]].last().right(), 320, 0.01) << "line " << l;
    // One line height per line plus the large font's descent, rounded up to whole pixels, so the
    // cast to int in show() cuts nothing off.
    const float descent = float(QFontMetricsF(VKTextCloudView::largeFont()).descent());
    EXPECT_EQ(cloud.requiredHeightToFitAllTags(), std::ceil(float(bottoms.size()) * cloud.lineHeight() + descent));
    // The applied item sits on its lozenge: 20 wider than its words in the selected font.
    const QFontMetricsF selectedFont(VKTextCloudView::selectedItemFontAttributes().font);
    EXPECT_NEAR(placed[4].width(), selectedFont.horizontalAdvance(items[4].toMap().value(QStringLiteral("title")).toString()) + 20, 0.01);
}

TEST_F(TextCloudFixture, EqualCountsShareOneSizeAndColour)
{
    show({item(QStringLiteral("sea"), QStringLiteral("5")), item(QStringLiteral("sand"), QStringLiteral("5.004")),
          item(QStringLiteral("surf"), QStringLiteral("5.009"))},
         400);
    const QString noMatch;
    const auto first = cloud.fontAttributes(cloud.drawnItems()[0].toMap(), noMatch);
    for (const QVariant& each : cloud.drawnItems()) {
        const auto attributes = cloud.fontAttributes(each.toMap(), noMatch);
        EXPECT_EQ(attributes.font.pixelSize(), 12);  // 11.71 pixels, whole
        EXPECT_EQ(attributes.colour, first.colour);
        EXPECT_EQ(cloud.itemSizeAtIndex(int(cloud.drawnItems().indexOf(each))).height(), cloud.itemSizeAtIndex(0).height());
    }
    // The same sum as in the hue cases above, 0.2 + 0.4 x 0.3, with the fixed relevance of nearly
    // equal counts.
    EXPECT_NEAR(first.colour.hueF(), 0.32, 0.01);
}

TEST_F(TextCloudFixture, ReturnAppliesTheMatchForTheFilterOfThisMomentWhateverWasDrawn)
{
    const QVariantMap abbey = item(QStringLiteral("Abbey"), QStringLiteral("3"));
    const QVariantMap beach = item(QStringLiteral("beach"), QStringLiteral("5"));
    show({abbey, beach, item(QStringLiteral("Bern"), QStringLiteral("2"))}, 300);
    EXPECT_TRUE(cloud.bestMatchItem().isEmpty());
    // This only changes the section's string: no reply comes and the cloud is not told, so the
    // match has to be worked out from the filter when it is asked for.
    section.controller.section()->setFilterString(QStringLiteral("be"));
    EXPECT_EQ(cloud.bestMatchItem(), beach);  // no draw in between
    section.controller.section()->setFilterString(QStringLiteral("ab"));
    EXPECT_EQ(cloud.bestMatchItem(), abbey);
    // The filter is still "ab", which begins no title now, so Bern is the match only as the first
    // item.
    section.reply({item(QStringLiteral("Bern"), QStringLiteral("2"))});
    cloud.dataChanged();
    EXPECT_EQ(cloud.bestMatchItem().value(QStringLiteral("title")), QStringLiteral("Bern"));
}

TEST_F(TextCloudFixture, TheMatchIsRedUnderEveryItemOfItsNameAndAnEmptyItemStaysGrey)
{
    // Being empty outranks being the match: this item has the matching name and must still be
    // drawn light grey.
    const QVariantMap empty = item(QStringLiteral("beach"), QStringLiteral("0"));
    const QVariantMap beach = item(QStringLiteral("beach"), QStringLiteral("4"));
    // The leading blank is not part of the name, so this item turns red together with beach.
    const QVariantMap twin = item(QStringLiteral(" beach"), QStringLiteral("1"));
    const QVariantMap other = item(QStringLiteral("Bern"), QStringLiteral("2"));
    show({empty, beach, twin, other}, 300);
    const QString match = QStringLiteral("beach");
    EXPECT_EQ(cloud.fontAttributes(beach, match).colour, QColor(Qt::red));
    EXPECT_EQ(cloud.fontAttributes(twin, match).colour, QColor(Qt::red));
    EXPECT_NE(cloud.fontAttributes(other, match).colour, QColor(Qt::red));
    const QColor grey = cloud.fontAttributes(empty, match).colour;
    EXPECT_EQ(grey.saturation(), 0);
    EXPECT_GT(grey.lightnessF(), 0.5f);
    // Being applied outranks the match as well: black at 11 pixels, although the name is the same.
    const auto applied = cloud.fontAttributes(selected(beach), match);
    EXPECT_EQ(applied.colour, QColor(Qt::black));
    EXPECT_EQ(applied.font.pixelSize(), 11);
}

TEST_F(TextCloudFixture, WithoutItemsTheCloudAsksForTheNoItemsTextsHeight)
{
    // Set before show(), which already sizes the cloud by the height of this text.
    cloud.setNoItemsString(QStringLiteral("No folders"));
    show({}, 200);
    EXPECT_EQ(cloud.requiredHeightToFitAllTags(), cloud.noItemsHeight());
    EXPECT_GT(cloud.noItemsHeight(), 0.0f);
    // A point that hits nothing gives an empty map.
    EXPECT_TRUE(cloud.pointToItem(QPointF(5, 5)).isEmpty());
}
