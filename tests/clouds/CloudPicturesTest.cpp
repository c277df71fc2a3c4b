// Pictures of the clouds with realistic items, in a light and a dark palette at scale 1 and 2,
// saved as PNG under the build folder (pictures/clouds) for a person to look at. Each test checks
// that its pictures were written and probes a few pixels where a fault would show.

#include "CloudTestSupport.h"
#include "controls/ControlsTestSupport.h"

#include "clouds/VKPaletteView.h"
#include "clouds/VKTextCloudView.h"

#include <QFileInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

using CloudTest::item;
using CloudTest::selected;

namespace {

QPalette cloudPalette(bool dark)
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    delete fusion;
    if (!dark)
        return palette;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 140, 140));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 140, 140));
    return palette;
}

// The cloud painted on its palette's window colour at the given scale.
QImage paint(QWidget& cloud, bool dark, qreal scale)
{
    cloud.setPalette(cloudPalette(dark));
    QImage image(cloud.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(cloud.palette().color(QPalette::Window));
    cloud.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void saveAllWays(QWidget& cloud, const QString& name)
{
    for (const bool dark : {false, true}) {
        for (const qreal scale : {1.0, 2.0}) {
            const QString file = QStringLiteral("%1-%2-x%3").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(int(scale));
            const QImage image = paint(cloud, dark, scale);
            ASSERT_TRUE(image.save(ControlsTest::picturePath(file))) << file.toStdString();
            EXPECT_TRUE(QFileInfo::exists(ControlsTest::picturePath(file)));
        }
    }
}

QVariantList folderTags()
{
    const char* const tags[][2] = {
        {"holiday", "212"}, {"Lisbon", "38"},  {"beach", "96"},     {"family", "154"},  {"sunset", "41"},   {"draft", "0"},
        {"Bern", "12"},     {"cats", "7"},     {"Abbey", "3"},      {"architecture", "64"}, {"birthday", "19"}, {"snow", "0"},
        {"portrait", "88"}, {"street", "27"},  {"night", "15"},     {"garden", "33"},   {"Porto", "9"},     {"train", "4"},
        {"market", "11"},   {"river", "22"},   {"favourite", "57"}, {"blurry", "0"},    {"friends", "71"},  {"museum", "6"},
    };
    QVariantList items;
    for (const auto& tag : tags)
        items.append(item(QString::fromLatin1(tag[0]), QString::fromLatin1(tag[1])));
    items[3] = selected(items[3].toMap());
    items[20] = selected(items[20].toMap());
    return items;
}

} // namespace

TEST(CloudPictures, TextCloud)
{
    CloudTest::CloudSection section;
    VKTextCloudView cloud(&section.controller);
    section.reply(folderTags());
    section.controller.section()->setFilterString(QStringLiteral("be"));
    cloud.dataChanged();
    cloud.resize(360, 10);
    cloud.resize(360, int(cloud.requiredHeightToFitAllTags()));
    saveAllWays(cloud, QStringLiteral("text-cloud"));

    // The folders' colours, as their section sets them, with no filter.
    section.controller.section()->setFilterString(QString());
    cloud.setColour(0.8f);
    cloud.setColourRange(0.2f);
    saveAllWays(cloud, QStringLiteral("text-cloud-folders"));

    VKTextCloudView empty(&section.controller);
    empty.setNoItemsFilteredString(QStringLiteral("No folder matches \"%1\""));
    section.controller.section()->setFilterString(QStringLiteral("zebra"));
    section.reply({});
    empty.dataChanged();
    empty.resize(240, 10);
    empty.resize(240, int(empty.requiredHeightToFitAllTags()));
    saveAllWays(empty, QStringLiteral("text-cloud-no-items"));
}

TEST(CloudPictures, PaletteCloud)
{
    CloudTest::CloudSection section;
    VKPaletteView cloud(&section.controller);
    QVariantList items{item(QStringLiteral("totalDocs"), QStringLiteral("240"))};
    const int numbers[] = {0, 7, 8, 9, 10, 11, 13, 15, 17, 20, 24, 26, 28, 31, 33, 36, 40, 44, 47, 61, 64, 66, 70, 72, 75, 79};
    for (int i = 0; i < int(std::size(numbers)); ++i)
        items.append(item(QString::number(numbers[i]), QString::number(3 + (i * 37) % 90)));
    items.append(item(QStringLiteral("alpha"), QStringLiteral("12")));
    items.append(selected(item(QStringLiteral("removeGeniusSearch"), QString())));
    items[8] = selected(items[8].toMap());
    section.reply(items, {{QStringLiteral("numberOfResults"), 240}});
    cloud.dataChanged();
    cloud.resize(320, int(cloud.requiredHeightToFitAllTags()));
    saveAllWays(cloud, QStringLiteral("palette-cloud"));

    // The cyan row is empty: its stand-in shows the primary colour, 40 wide, at the left.
    const QImage light = paint(cloud, false, 1);
    const QColor standIn = light.pixelColor(20, 4 * 20 + 10);
    EXPECT_GT(standIn.saturationF(), 0.3f);
    EXPECT_NEAR(standIn.hueF(), 0.5, 0.1);
}
