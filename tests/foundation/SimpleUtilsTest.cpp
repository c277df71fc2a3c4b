/*
 * Checks a checksum, lock objects, conversion between numbers and text, and moving a rectangle
 * into another. The number tests run while the process is set to German formats, where the decimal
 * sign is a comma, to show that the conversions keep to the full stop. That setting is
 * process-wide, so the fixture saves it and puts it back after each test.
 */
#include "foundation/QWSimpleUtils.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cstdio>
#include <string>

TEST(CRC32, MatchesTheStandardCheckValues)
{
    // The length is passed separately because the data may hold zero bytes: the last row counts
    // four of them.
    const struct {
        const char* bytes;
        size_t length;
        uint32_t crc;
    } cases[] = {
        {"123456789", 9, 0xCBF43926u},
        {"", 0, 0u},
        {"a", 1, 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339u},
        {"\0\0\0\0", 4, 0x2144DF1Cu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRC32(c.bytes, c.length), c.crc) << c.bytes;
    EXPECT_EQ(CRC32(nullptr, 0), 0u);
}

TEST(QWSimpleUtils, UniqueObjectIsNeverTheSameLock)
{
    // Both objects are held until the comparison, so the second cannot reuse the address of the
    // first.
    const auto a = QWSimpleUtils::uniqueObject();
    const auto b = QWSimpleUtils::uniqueObject();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
}

// Switches the process to a German number format for one test: the C library's LC_NUMERIC when
// the machine has a German locale, and Qt's default locale always.
class GermanNumbers : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setlocale call may overwrite what the returned
        // pointer refers to.
        _savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                _cLocaleIsGerman = true;
                break;
            }
        }
        _savedQtLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (!_cLocaleIsGerman)
            std::printf("note: no German C locale on this machine; only Qt's default locale is German\n");
    }

    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, _savedNumeric.c_str());
        QLocale::setDefault(_savedQtLocale);
    }

    bool _cLocaleIsGerman = false;

private:
    std::string _savedNumeric;
    QLocale _savedQtLocale;
};

TEST_F(GermanNumbers, DoubleToStringAlwaysWritesAFullStop)
{
    // Without this probe, a locale that was accepted but had no effect would let the test pass for
    // nothing.
    if (_cLocaleIsGerman) {
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the German locale did not take effect";
    }
    // One of the digits stands before the full stop, so 2 asks for one decimal, and 0 and 1 ask
    // for none. The whole part is not shortened: 1234567.891 with 4 keeps its seven whole digits
    // and three decimals.
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1.26, 2, "1.3"}, {3.0, 0, "3"}, {3.0, 1, "3"}, {2.5, 3, "2.50"}, {-0.04, 2, "-0.0"},
        {1234567.891, 4, "1234567.891"}, {1.25, 2, "1.2"}, // exact tie: rounds to even, as printf does
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value, c.digits), QString::fromLatin1(c.text)) << c.value << " " << c.digits;
    EXPECT_EQ(DoubleToString(1e300, 1).size(), 301);
}

TEST_F(GermanNumbers, StringToNumberReadsAFullStop)
{
    EXPECT_DOUBLE_EQ(StringToNumber(QStringLiteral("1.5")), 1.5);
    // Leading blanks are skipped and text after the number is ignored.
    EXPECT_DOUBLE_EQ(StringToNumber(QStringLiteral("  -2.25e2xyz")), -225.0);
    // Hexadecimal is read too: 1.8 in base 16 is 1.5, and times 2 to the power 1 that gives 3.
    EXPECT_DOUBLE_EQ(StringToNumber(QStringLiteral("0x1.8p1")), 3.0);
    EXPECT_DOUBLE_EQ(StringToNumber(QStringLiteral("words")), 0.0);
    EXPECT_DOUBLE_EQ(StringToNumber(QString()), 0.0);
}

TEST(MoveRectInsideRect, MovesWithoutResizing)
{
    const QRectF container(0, 0, 100, 100);
    // y grows upwards, so the top edge is the larger y. A rectangle too tall to fit is aligned at
    // the top, 100 - 150 giving y = -50; one too wide is aligned at the left, x = 0.
    const struct {
        const char* name;
        QRectF rect;
        QRectF moved;
    } cases[] = {
        {"inside stays", QRectF(10, 10, 20, 20), QRectF(10, 10, 20, 20)},
        {"10 past the right", QRectF(90, 30, 20, 20), QRectF(80, 30, 20, 20)},
        {"past the left", QRectF(-5, 30, 20, 20), QRectF(0, 30, 20, 20)},
        {"below the bottom", QRectF(30, -8, 20, 20), QRectF(30, 0, 20, 20)},
        {"above the top", QRectF(30, 95, 20, 20), QRectF(30, 80, 20, 20)},
        {"corner", QRectF(95, 95, 20, 20), QRectF(80, 80, 20, 20)},
        {"wider: left edge", QRectF(-10, 10, 150, 20), QRectF(0, 10, 150, 20)},
        {"taller: top edge", QRectF(10, -10, 20, 150), QRectF(10, -50, 20, 150)},
        {"wholly outside", QRectF(300, -300, 20, 20), QRectF(80, 0, 20, 20)},
    };
    for (const auto& c : cases) {
        const QRectF moved = MoveRectInsideRect(container, c.rect);
        EXPECT_EQ(moved, c.moved) << c.name;
    }
}
