#include "images/PaletteMatchScore.h"
#include "images/ZBPaletteAccumulator.h"
#include "images/ZBPaletteColour.h"

#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <random>

namespace {

using Palette = std::array<uint8_t, 16>;

Palette palette(std::initializer_list<int> colours)
{
    Palette bytes;
    bytes.fill(255);
    std::copy(colours.begin(), colours.end(), bytes.begin());
    return bytes;
}

float score(std::initializer_list<int> search, std::initializer_list<int> candidate)
{
    const Palette a = palette(search);
    const Palette b = palette(candidate);
    return PaletteMatchScore(a.data(), b.data());
}

bool inCloseRow(int row, int colour)
{
    if (row < 0 || row >= kPaletteColourCount)
        return false;
    for (uint8_t neighbour : ZBPaletteColour::closeColours()[size_t(row)]) {
        if (neighbour == 255)
            return false;
        if (neighbour == colour)
            return true;
    }
    return false;
}

struct ScoreCase {
    const char* name;
    std::initializer_list<int> search;
    std::initializer_list<int> candidate;
    double expected;
};

TEST(PaletteMatchScore, Cases)
{
    const ScoreCase cases[] = {
        {"same colour", {5}, {5}, 1.0},
        {"swapped", {5, 60}, {60, 5}, 1.473958},
        {"itself", {5, 60, 7}, {5, 60, 7}, 2.895833},
        {"empty candidate", {5}, {}, -0.5},
        {"neighbour", {13}, {14}, 0.0},
        {"not a neighbour", {14}, {15}, -0.4},
        {"missing colour, shorter candidate", {22, 5}, {5}, 0.223958},
        {"both empty", {}, {}, 0.0},
        {"empty search", {}, {5, 6}, -0.2},
        // Slot 15 weighs 13.8/28.8; the sixteen weights sum to 340.8/28.8.
        {"sixteen colours", {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 11.833333},
        {"displaced by fifteen", {5}, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 5},
         0.031754 - 1.5},
        {"search byte above 127 passed over", {200, 5}, {5}, 0.75 * 27.8 / 28.8 - 0.1},
        {"byte outside the table matches exactly", {100}, {100}, 1.0},
        // A neighbour seen first does not hide a later exact match, nor the reverse.
        {"neighbour then exact", {13}, {14, 13}, 0.65},
        {"exact then neighbour", {13}, {13, 14}, 0.9},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(score(c.search, c.candidate), c.expected, 1e-5) << c.name;
}

// Candidate palettes come from file attributes anyone can write: a byte with no close-colour row
// must be read as a colour only for an exact match (run under AddressSanitizer to see a bad read).
TEST(PaletteMatchScore, EveryCandidateByte)
{
    for (int byte = 0; byte < 256; ++byte) {
        for (int colour = 0; colour < kPaletteColourCount; ++colour) {
            const Palette a = palette({colour});
            Palette b = palette({});
            b[0] = uint8_t(byte);
            double expected = -0.4;
            if (byte == 255)
                expected = -0.5;
            else if (byte == colour)
                expected = 1.0;
            else if (inCloseRow(byte, colour))
                expected = 0.0;
            ASSERT_NEAR(PaletteMatchScore(a.data(), b.data()), expected, 1e-6) << byte << " " << colour;

            // The byte in the last slot of a full palette of other bytes the table has no row for.
            Palette full = palette({100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114});
            full[15] = uint8_t(byte);
            double fullExpected = (byte == 255) ? -1.8 : -1.9;
            if (byte == colour)
                fullExpected = 0.031754 - 1.5;
            else if (inCloseRow(byte, colour))
                fullExpected = -1.5;
            ASSERT_NEAR(PaletteMatchScore(a.data(), full.data()), fullExpected, 1e-5) << byte << " " << colour;
        }
        const Palette self = palette({byte});
        const float selfScore = PaletteMatchScore(self.data(), self.data());
        EXPECT_NEAR(selfScore, (byte >= 128) ? 0.0 : 1.0, 1e-6) << byte;
    }
}

// The rule as written, slot against slot with the close-colour rows read in full: the matcher, which
// works its tables out once per search palette, must give the very same float, or equal palettes
// could score apart and ties order differently.
float scoreByTheRule(const Palette& a, const Palette& b)
{
    const auto length = [](const Palette& p) { return int(std::find(p.begin(), p.end(), 255) - p.begin()); };
    const int lengthA = length(a);
    const int lengthB = length(b);
    float sum = 0.0f;
    for (int i = 0; i < lengthA; ++i) {
        const int c = a[size_t(i)];
        if (c >= 128)
            continue;
        float credit = -0.4f;
        for (int j = 0; j < lengthB; ++j) {
            if (b[size_t(j)] == c)
                credit = 1.0f - std::sqrt(float(std::abs(i - j)) * 0.0625f);
            else if (inCloseRow(b[size_t(j)], c))
                credit = std::max(credit, 0.0f);
        }
        sum += (28.8f - float(i)) / 28.8f * credit;
    }
    return float(double(sum) - 0.1 * std::abs(lengthA - lengthB));
}

TEST(PaletteMatchScore, MatcherGivesTheRulesFloat)
{
    std::mt19937 random(11);
    // Mostly colours of the table, neighbours among them; now and then a byte outside it, a
    // repeated colour or a search byte the score passes over.
    const auto randomPalette = [&random] {
        Palette p;
        p.fill(255);
        const int length = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < length; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 19)(random);
            if (kind == 0)
                p[size_t(i)] = uint8_t(std::uniform_int_distribution<int>(83, 254)(random));
            else if (kind == 1 && i > 0)
                p[size_t(i)] = p[size_t(i - 1)];
            else
                p[size_t(i)] = uint8_t(std::uniform_int_distribution<int>(0, kPaletteColourCount - 1)(random));
        }
        return p;
    };
    for (int search = 0; search < 300; ++search) {
        const Palette a = randomPalette();
        const PaletteMatcher matcher(a.data());
        for (int candidate = 0; candidate < 100; ++candidate) {
            const Palette b = randomPalette();
            const float expected = scoreByTheRule(a, b);
            ASSERT_EQ(matcher.score(b.data()), expected) << search << " " << candidate;
            ASSERT_EQ(PaletteMatchScore(a.data(), b.data()), expected) << search << " " << candidate;
            // Told short of a floor only when it is; otherwise the very score. Floors at the score
            // itself and a hair either side find a bound that cuts too close.
            for (const float floor : {expected, std::nextafter(expected, 100.0f), std::nextafter(expected, -100.0f),
                                      expected - 0.5f, expected + 0.5f}) {
                const std::optional<float> reaching = matcher.scoreReaching(b.data(), floor);
                if (reaching)
                    ASSERT_EQ(*reaching, expected) << search << " " << candidate << " floor " << floor;
                else
                    ASSERT_LT(expected, floor) << search << " " << candidate;
            }
        }
    }
}

class PaletteMatching : public ::testing::Test {
protected:
    void SetUp() override
    {
        statsPath = ZBPaletteAccumulator::statsFilePath();
        QDir().mkpath(QFileInfo(statsPath).absolutePath());
        QFile::remove(statsPath);
    }
    void TearDown() override { QFile::remove(statsPath); }

    // Fractions for the listed indices, `others` for the rest, then the alpha share and the count.
    void writeStats(double others, std::initializer_list<std::pair<int, double>> fractions = {})
    {
        QVariantList stats;
        for (int i = 0; i < kPaletteColourCount; ++i)
            stats.append(others);
        for (const auto& [index, fraction] : fractions)
            stats[index] = fraction;
        stats.append(0.25);
        stats.append(1000.0);
        ASSERT_TRUE(PropertyList::writeFile(statsPath, stats));
    }

    QString statsPath;
};

TEST_F(PaletteMatching, RepresentativePaletteAndLikenessText)
{
    const QStringList two = {QStringLiteral("xs.5.60.t1b"), QStringLiteral("xs.60.7.t1b")};
    EXPECT_EQ(ZBPaletteAccumulator::representedPaletteOfTexts(two), (QList<int>{60, 5, 7}));
    EXPECT_EQ(ZBPaletteAccumulator::likenessPaletteOfTexts(two), QStringLiteral("xs.60.5.7.txxxb"));

    // One file stands for itself; no file for nothing.
    EXPECT_EQ(ZBPaletteAccumulator::likenessPaletteOfTexts({QStringLiteral("as.3.t12b")}), QStringLiteral("as.3.t12b"));
    EXPECT_TRUE(ZBPaletteAccumulator::likenessPaletteOfTexts({}).isNull());

    // Texts of another version, without colours or too short to hold any count for nothing.
    const QStringList mixed = {QStringLiteral("xs.9.t1a"), QStringLiteral("xs.txxxb"), QStringLiteral("xs.b"),
                               QStringLiteral("xs.20.t1b")};
    EXPECT_EQ(ZBPaletteAccumulator::representedPaletteOfTexts(mixed), (QList<int>{20}));
    EXPECT_EQ(ZBPaletteAccumulator::likenessPaletteOfTexts({QStringLiteral("xs.t1a"), QStringLiteral("xs.b")}),
              QStringLiteral("xs.txxxb"));
}

// Slots 0..7 weigh 8..1 and the rest 1 each; equal weights keep index order; 15 colours at most.
TEST_F(PaletteMatching, SlotWeightsAndCap)
{
    const QStringList sixteen = {QStringLiteral("xs.82.81.80.79.78.77.76.75.74.73.72.71.70.69.68.67.t1b")};
    EXPECT_EQ(ZBPaletteAccumulator::representedPaletteOfTexts(sixteen),
              (QList<int>{82, 81, 80, 79, 78, 77, 76, 67, 68, 69, 70, 71, 72, 73, 74}));
}

TEST_F(PaletteMatching, SearchColoursWithoutStatistics)
{
    EXPECT_TRUE(ZBPaletteAccumulator::searchColorsOfTexts({}, false).isEmpty());
    const QStringList one = {QStringLiteral("xs.3.5.59.60.t1b")};
    EXPECT_EQ(ZBPaletteAccumulator::searchColorsOfTexts(one, false), (QList<int>{3, 5}));
    EXPECT_EQ(ZBPaletteAccumulator::searchColorsOfTexts({QStringLiteral("xs.3.t1b")}, true), (QList<int>{3}));

    // A statistics file that is not a property list, or not an array, counts as none.
    for (const QByteArray& bytes : {QByteArray("not a plist"), PropertyList::encode(QVariantMap{{"a", 1}})}) {
        QFile file(statsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_EQ(ZBPaletteAccumulator::searchColorsOfTexts(one, false), (QList<int>{3, 5}));
        EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(3), 0.0);
    }
}

TEST_F(PaletteMatching, SearchColoursStopWhenRareEnough)
{
    writeStats(0.5, {{3, 0.1}, {5, 0.01}, {59, 0.1}});
    EXPECT_EQ(ZBPaletteAccumulator::searchColorsOfTexts({QStringLiteral("xs.3.5.59.60.t1b")}, false),
              (QList<int>{3, 5, 59}));

    // Every colour held by a tenth of the documents: a run of k colours is expected in 0.1^k.
    writeStats(0.1);
    struct Case {
        int files;
        bool close;
        int colours;
    };
    const Case cases[] = {
        {1, false, 4}, {2, false, 3}, {3, false, 2}, {4, false, 2}, {5, false, 2},
        {1, true, 5},  {2, true, 4},  {3, true, 3},  {4, true, 3},  {5, true, 3},
    };
    const QString text = QStringLiteral("xs.1.2.3.4.5.6.7.t1b");
    for (const auto& c : cases) {
        QStringList files;
        for (int i = 0; i < c.files; ++i)
            files.append(text);
        const QList<int> expected = QList<int>{1, 2, 3, 4, 5, 6, 7}.first(c.colours);
        EXPECT_EQ(ZBPaletteAccumulator::searchColorsOfTexts(files, c.close), expected)
            << c.files << " files, close " << c.close;
    }
}

TEST_F(PaletteMatching, DocumentFractions)
{
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(5), 0.0);
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(200), 0.0);
    writeStats(0.5, {{0, 0.125}, {82, 0.75}});
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(0), 0.125);
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(82), 0.75);
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(83), 0.25);  // the share with transparency
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(84), 0.1);
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(-1), 0.1);
    EXPECT_EQ(ZBPaletteAccumulator::storedStatsArray().size(), 85);

    // Read again on every call: a removed file is seen at once.
    QFile::remove(statsPath);
    EXPECT_EQ(ZBPaletteAccumulator::fractionOfDocsWithThisColor(82), 0.0);
}

} // namespace
