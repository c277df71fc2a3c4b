/*
 * Checks the colour helpers: the choice of a black or white label, the conversion to and from
 * property-list dictionaries, and storage in the user defaults. Dictionaries hold their components
 * as text, and an unusable one reads as white, while an unusable user default reads as an invalid
 * colour. The user defaults test works on the shared standard defaults and removes its key at the
 * end.
 */
#include "additions/NSColorRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(ColorAdditions, ContrastingLabelColorSwitchesAtMidGrey)
{
    // Mid grey itself counts as light, and taking 0.01 from red alone is enough to turn the label
    // white. An invalid colour gets a black label.
    EXPECT_EQ(contrastingLabelColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QColor(Qt::black));
    EXPECT_EQ(contrastingLabelColor(QColor::fromRgbF(0.49f, 0.5f, 0.5f)), QColor(Qt::white));
    EXPECT_EQ(contrastingLabelColor(QColor(Qt::yellow)), QColor(Qt::black));
    EXPECT_EQ(contrastingLabelColor(QColor::fromCmykF(0, 0, 0, 1)), QColor(Qt::white));
    EXPECT_EQ(contrastingLabelColor(QColor()), QColor(Qt::black));
}

TEST(ColorAdditions, PropertyListTable)
{
    // QColor keeps components in 16 bits. 0.2 is exactly 13107/65535 and prints as "0.2", but 0.5
    // is stored as 32768/65535 and prints as "0.500008". Alpha is written only for the colour that
    // is not opaque, and an invalid colour gives an empty map.
    struct Case {
        QColor color;
        QVariantMap expected;
    } cases[] = {
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f), {{"r", "0.2"}, {"g", "0.4"}, {"b", "0.6"}}},
        {QColor::fromRgbF(1, 0, 0, 0.5f), {{"r", "1"}, {"g", "0"}, {"b", "0"}, {"a", "0.500008"}}},
        {QColor::fromCmykF(0.2f, 0, 0, 1), {{"c", "0.2"}, {"m", "0"}, {"y", "0"}, {"k", "1"}}},
        {QColor(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zbPropertyListRepresentation(c.color), c.expected) << qPrintable(c.color.name());
}

TEST(ColorAdditions, NumbersAreWrittenWithAFullStopUnderAnyLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale() call may overwrite the string it returned.
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    // A German locale would print "0,2". EXPECT rather than ASSERT lets a failing test go on to
    // restore the locale, which the whole process shares.
    EXPECT_EQ(zbPropertyListRepresentation(QColor::fromRgbF(0.2f, 0.4f, 0.6f)).value("r"), "0.2");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ColorAdditions, ReadingDictionaries)
{
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"r", "0.2"}, {"g", "0.4"}, {"b", "0.6"}}),
              QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    // Missing components count as 0, so red alone is enough. A "w" level fills all three channels.
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"r", "1"}}), QColor::fromRgbF(1, 0, 0));
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"w", "0.25"}, {"a", "0.5"}}),
              QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"c", "1"}, {"m", "0"}, {"y", "0"}, {"k", "0"}}),
              QColor::fromCmykF(1, 0, 0, 0));
    // Alpha alone names no colour, so it gives the same white as an empty dictionary, and its 0.5
    // is not applied.
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"a", "0.5"}}), QColor(Qt::white));
    EXPECT_EQ(zbColorFromPropertyListRepresentation({}), QColor(Qt::white));
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"catalog", "System"}, {"name", "no such colour"}}),
              QColor(Qt::white));
    EXPECT_EQ(zbColorFromPropertyListRepresentation({{"tiff", QByteArray("not an image")}}), QColor(Qt::white));
}

// Dictionaries from outside may hold any number: components are clamped, a NaN gives white, and
// the colour is always valid.
TEST(ColorAdditions, OutOfRangeComponentsAreClamped)
{
    struct Case {
        const char* name;
        QVariantMap dictionary;
        QColor expected;
    };
    // Infinity is clamped like any large number, but NaN has no nearest bound, so even in alpha
    // alone it discards the whole colour.
    const Case cases[] = {
        {"red above 1", {{"r", "2.5"}, {"g", "0"}, {"b", "0"}}, QColor::fromRgbF(1, 0, 0)},
        {"negative green", {{"r", "0.5"}, {"g", "-3"}, {"b", "1"}}, QColor::fromRgbF(0.5f, 0, 1)},
        {"huge alpha", {{"r", "0"}, {"g", "0"}, {"b", "0"}, {"a", "1e9"}}, QColor::fromRgbF(0, 0, 0, 1)},
        {"infinite blue", {{"r", "0"}, {"g", "0"}, {"b", "inf"}}, QColor::fromRgbF(0, 0, 1)},
        {"white level above 1", {{"w", "7"}}, QColor::fromRgbF(1, 1, 1)},
        {"negative cyan", {{"c", "-1"}, {"m", "2"}, {"y", "0"}, {"k", "0"}}, QColor::fromCmykF(0, 1, 0, 0)},
        {"NaN red", {{"r", "nan"}, {"g", "0"}, {"b", "0"}}, QColor(Qt::white)},
        {"NaN alpha", {{"w", "0.5"}, {"a", "nan"}}, QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        const QColor colour = zbColorFromPropertyListRepresentation(c.dictionary);
        EXPECT_TRUE(colour.isValid()) << c.name;
        EXPECT_EQ(colour, c.expected) << c.name;
    }
}

TEST(ColorAdditions, OtherSpecsRoundTripThroughTheArchive)
{
    const QColor hsv = QColor::fromHsvF(0.5f, 0.25f, 0.75f);
    const QVariantMap map = zbPropertyListRepresentation(hsv);
    // An HSV colour is written twice: as plain components and as an archive that keeps its spec.
    EXPECT_TRUE(map.contains("r"));
    EXPECT_TRUE(map.contains("archive"));
    const QColor back = zbColorFromPropertyListRepresentation(map);
    // The components alone would give an RGB colour, so an Hsv spec shows that the archive was the
    // one read.
    EXPECT_EQ(back.spec(), QColor::Hsv);
    EXPECT_EQ(back, hsv);
}

TEST(ColorAdditions, ColoursFromTheUserDefaults)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_FALSE(zbColorFromUserDefaultsForKey("VKTestNoSuchColour").isValid());
    defaults.setObject(zbUserDefaultsDataForColor(QColor::fromHsv(120, 255, 255)), "VKTestColour");
    const QColor read = zbColorFromUserDefaultsForKey("VKTestColour");
    // Unlike the dictionary's archive, the user defaults do not keep the spec: hue 120 at full
    // saturation and value comes back as RGB (0, 255, 0).
    EXPECT_EQ(read.spec(), QColor::Rgb);
    EXPECT_EQ(read, QColor(0, 255, 0));
    // Bytes that do not decode and a value that is not data at all are both read as an invalid
    // colour.
    defaults.setObject(QByteArray("garbage"), "VKTestColour");
    EXPECT_FALSE(zbColorFromUserDefaultsForKey("VKTestColour").isValid());
    defaults.setObject("text", "VKTestColour");
    EXPECT_FALSE(zbColorFromUserDefaultsForKey("VKTestColour").isValid());
    defaults.removeObjectForKey("VKTestColour");
}
