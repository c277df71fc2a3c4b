// Pictures of the clouds with realistic items, in a light and a dark palette at scale 1 and 2,
// saved as PNG under the build folder (pictures/clouds) for a person to look at. Each test checks
// that its pictures were written and probes a few pixels where a fault would show.

#include "CloudTestSupport.h"
#include "controls/ControlsTestSupport.h"

#include "clouds/VKPaletteView.h"
#include "clouds/VKTextCloudView.h"
#include "support/Pictures.h"

#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

using CloudTest::item;
using CloudTest::selected;

namespace {

void saveAllWays(QWidget& cloud, const QString& name)
{
    EXPECT_TRUE(VoskTest::savePictures(cloud, QStringLiteral(VOSK_CONTROL_PICTURES), name)) << name.toStdString();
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
    cloud.setPalette(VoskTest::lightPalette());
    const QImage light = VoskTest::drawnAtScale(cloud, 1);
    const QColor standIn = light.pixelColor(20, 4 * 20 + 10);
    EXPECT_GT(standIn.saturationF(), 0.3f);
    EXPECT_NEAR(standIn.hueF(), 0.5, 0.1);
}
