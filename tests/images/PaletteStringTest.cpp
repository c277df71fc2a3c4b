/*
 * Checks the palette text, its time stamp and the totals kept over many palettes. A full text is a
 * prefix, as for transparency or xs, then colour indices, then a stamp such as t345b, whose
 * closing b the parser insists on. The stamp comes from the file's modification time, so comparing
 * the two shows whether a text still fits its file. Parsed palettes go into an accumulator, which
 * turns its counts into shares of the documents.
 */
#include "images/ZBDocPalette.h"
#include "images/ZBPaletteAccumulator.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Slots holding -1 are unused and left out, so the result shows the order of the colours but not
// their positions.
std::vector<int> usedSlots(const ZBDocPalette& palette)
{
    std::vector<int> used;
    for (int i = 0; i < kPaletteSlots; ++i) {
        if (palette.rawColors()[i] != -1)
            used.push_back(palette.rawColors()[i]);
    }
    return used;
}

struct ParseCase {
    const char* text;
    // When this is false the fields below are not compared.
    bool parses;
    std::vector<int> colours;
    bool alpha;
    int stamp;
};

// Palette texts come from file attributes that anyone can write.
TEST(DocPaletteParse, Table)
{
    // A colour above 82, or too large for an integer, rejects the whole text, while a stamp that
    // is absent, not a number or too large just reads as 0. Colours past the sixteenth are
    // dropped, but the stamp behind them is still read, as the row ending in t99b shows.
    const ParseCase cases[] = {
        {"xs.12.5.t345b", true, {12, 5}, false, 345},
        {"as.t12b", true, {}, true, 12},
        {"xs.1.2.t345a", false, {}, false, 0},
        {"xs.3.5.59.60.7.t1234b", true, {3, 5, 59, 60, 7}, false, 1234},
        {"as.7.t-50b", true, {7}, true, -50},
        {"xs.txxxb", true, {}, false, 0},
        {"b", true, {}, false, 0},
        {"ab", true, {}, false, 0},
        {"", false, {}, false, 0},
        {"xs.5.6b", true, {5, 6}, false, 0},
        {"xs.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.t99b", true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false, 99},
        {"xs.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27.28.29.30.31.32.33.34b", true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false, 0},
        {"xs.82.t1b", true, {82}, false, 1},
        {"xs.83.t1b", false, {}, false, 0},
        {"xs.255.t1b", false, {}, false, 0},
        {"xs.99999999999999999999999.t1b", false, {}, false, 0},
        {"xs.1.t99999999999b", true, {1}, false, 0},
    };
    for (const auto& c : cases) {
        const auto palette = ZBDocPalette::initWithString(QString::fromLatin1(c.text));
        ASSERT_EQ(palette.has_value(), c.parses) << c.text;
        if (!palette)
            continue;
        EXPECT_EQ(usedSlots(*palette), c.colours) << c.text;
        EXPECT_EQ(palette->hasAlpha(), c.alpha) << c.text;
        EXPECT_EQ(palette->timeStamp(), c.stamp) << c.text;
    }
}

TEST(DocPaletteParse, SlotPositions)
{
    const auto palette = ZBDocPalette::initWithString(QStringLiteral("xs.12.5.t345b"));
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->rawColorPosition(12), 0);
    EXPECT_EQ(palette->rawColorPosition(5), 1);
    // 16, one past the last slot, is the answer for a colour the palette lacks.
    EXPECT_EQ(palette->rawColorPosition(7), 16);
}

TEST(PaletteStamps, FromModificationTimes)
{
    // The stamp is the last four digits of the whole hundreds of seconds: 123456789.9 gives
    // 1234567 and so 4567. A negative time keeps its sign.
    EXPECT_EQ(ZBDocPalette::timeStampFromModTime(123456789.9), 4567);
    EXPECT_EQ(ZBDocPalette::timeStampFromModTime(-5000.0), -50);
    EXPECT_EQ(ZBDocPalette::timeStampFromModTime(99.0), 0);
    EXPECT_EQ(ZBDocPalette::secondsSince2000ToTimeVersionStampString(123456789.9), QStringLiteral("t4567b"));
    EXPECT_EQ(ZBDocPalette::secondsSince2000ToTimeVersionStampString(-5000.0), QStringLiteral("t-50b"));
    EXPECT_TRUE(ZBDocPalette::timeVersionStampisOK(QStringLiteral("xs.1.t4567b"), 123456789.9));
    EXPECT_FALSE(ZBDocPalette::timeVersionStampisOK(QStringLiteral("xs.1.t4568b"), 123456789.9));
    // t0b is the right stamp for 5 seconds and is refused for its length alone.
    EXPECT_FALSE(ZBDocPalette::timeVersionStampisOK(QStringLiteral("t0b"), 5.0)) << "shorter than 4 characters";
    const auto palette = ZBDocPalette::initWithString(QStringLiteral("xs.3.t4567b"));
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->timeStampOK(123456789.9));
    // 10000 seconds later the stamp would be 4667.
    EXPECT_FALSE(palette->timeStampOK(123466789.9));
}

TEST(PaletteStamps, OfFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QFile file(path);
    // setFileTime needs the file to be open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 123456789 s after the 2001 reference date.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(978307200LL + 123456789, Qt::UTC),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(ZBPaletteAccumulator::timeVersionStampString(path), QStringLiteral("t4567b"));
    // With no file to ask, the stamp is txxxb, which the parser reads as 0.
    EXPECT_EQ(ZBPaletteAccumulator::timeVersionStampString(dir.filePath(QStringLiteral("gone"))),
              QStringLiteral("txxxb"));
    EXPECT_EQ(ZBPaletteAccumulator::timeVersionStampString(QString()), QStringLiteral("txxxb"));
    // A dangling link still has a status of its own.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), link));
    EXPECT_NE(ZBPaletteAccumulator::timeVersionStampString(link), QStringLiteral("txxxb"));
}

TEST(PaletteAccumulatorTest, EmptyTotals)
{
    const ZBPaletteAccumulator accumulator;
    const QVariantList stats = accumulator.statsArray();
    // The entries are 83 region shares, the share with transparency and the number of documents.
    // With no documents the shares must be 0, not the NaN of 0 / 0.
    ASSERT_EQ(stats.size(), 85);
    for (const QVariant& value : stats)
        EXPECT_EQ(value.toDouble(), 0.0);
    EXPECT_EQ(accumulator.niceArray(), (QList<QStringList>{{QStringLiteral("totalDocs"), QStringLiteral("0")},
                                                           {QStringLiteral("alpha"), QStringLiteral("0")}}));
}

TEST(PaletteAccumulatorTest, CountsPalettesWithColours)
{
    ZBPaletteAccumulator accumulator;
    const auto a = ZBDocPalette::initWithString(QStringLiteral("as.3.12.t1b"));
    const auto b = ZBDocPalette::initWithString(QStringLiteral("xs.3.t1b"));
    const auto empty = ZBDocPalette::initWithString(QStringLiteral("xs.t1b"));
    accumulator.addPalette(&*a);
    accumulator.addPalette(&*b);
    // A palette without colours and a null pointer leave the totals alone, so two documents count:
    // colour 3 is in both, 2 / 2 = 1, while colour 12 and transparency are in one, 1 / 2 = 0.5.
    accumulator.addPalette(&*empty);
    accumulator.addPalette(nullptr);
    const QVariantList stats = accumulator.statsArray();
    EXPECT_EQ(stats[3].toDouble(), 1.0);
    EXPECT_EQ(stats[12].toDouble(), 0.5);
    EXPECT_EQ(stats[83].toDouble(), 0.5);
    EXPECT_EQ(stats[84].toDouble(), 2.0);
    // These are counts as text, not shares, and colours that never occurred are left out.
    EXPECT_EQ(accumulator.niceArray(),
              (QList<QStringList>{{QStringLiteral("totalDocs"), QStringLiteral("2")},
                                  {QStringLiteral("alpha"), QStringLiteral("1")},
                                  {QStringLiteral("3"), QStringLiteral("2")},
                                  {QStringLiteral("12"), QStringLiteral("1")}}));
}

TEST(PaletteAccumulatorTest, StatsFileLivesInTheConfigFolder)
{
    // The matching tests delete and rewrite the file at this path, so it has to lie under the home
    // folder that the test support gives.
    EXPECT_EQ(ZBPaletteAccumulator::statsFilePath(),
              VoskTest::homeFolder() + QStringLiteral("/.config/com.nembic.palette.plist"));
}

} // namespace
