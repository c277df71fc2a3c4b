/*
 * Tests filters on image size in megapixels and on aspect ratio (width divided by height): the
 * built-in table, the parsing of code strings such as s0.3t3.0, and the text shown for a code. A
 * filter list is first turned into plain records by MallocSizeFiltersCArray. ZBSizeFilter_AddDoc
 * then raises the count of the records that an image matches, while ZBSizeFilter_DocPasses tells
 * whether one size meets a whole set of records. Records keep the order of the filter list, so a
 * record's index also finds its filter.
 */
#include "images/ZBSizeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

// Names of the built-in filters that count an image of this size in the size facet.
std::set<std::string> facetOf(QSizeF size)
{
    // New records on each call start with a count of zero, so the counts read below come from this
    // one image.
    std::vector<sizeFilterStruct> records = MallocSizeFiltersCArray(ZBSizeFilter::defaultSizeFilters());
    ZBSizeFilter_AddDoc(records, size);
    std::set<std::string> names;
    for (size_t i = 0; i < records.size(); ++i) {
        // Adding one image may raise a filter's count by one at most, even when the size lies on a
        // bound.
        EXPECT_LE(records[i].count, 1);
        if (records[i].count == 1)
            names.insert(ZBSizeFilter::defaultSizeFilters()[qsizetype(i)].filterName().toStdString());
    }
    return names;
}

TEST(SizeFilter, BuiltInTable)
{
    const QList<ZBSizeFilter>& filters = ZBSizeFilter::defaultSizeFilters();
    // Two calls must return the very same list object, not two equal ones.
    EXPECT_EQ(&filters, &ZBSizeFilter::defaultSizeFilters());
    // The loop below indexes 13 rows, so a list of another length has to end the test here.
    ASSERT_EQ(filters.size(), 13);
    const std::vector<sizeFilterStruct> records = MallocSizeFiltersCArray(filters);
    ASSERT_EQ(records.size(), 13u);
    struct Row {
        const char* name;
        float min, max;
        bool aspect;
    };
    // The first six rows are in megapixels and the last seven are ratios. Ranges may overlap:
    // medium+ spans medium, large and xlarge. An upper bound of 10000 stands in for no limit.
    const Row rows[] = {
        {"tiny", 0.0f, 0.02f, false},   {"small", 0.02f, 0.3f, false},   {"medium", 0.3f, 3.0f, false},
        {"medium+", 0.3f, 10000.0f, false}, {"large", 3.0f, 10.0f, false}, {"xlarge", 10.0f, 10000.0f, false},
        {"narrow", 0.0f, 0.5f, true},   {"tall", 0.5f, 0.9f, true},      {"square", 0.9f, 1.15f, true},
        {"4:3", 1.15f, 1.4f, true},     {"35mm", 1.4f, 1.6f, true},      {"16:9", 1.6f, 1.85f, true},
        {"wide", 1.85f, 10000.0f, true},
    };
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(filters[qsizetype(i)].filterName(), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(records[i].min, rows[i].min) << rows[i].name;
        EXPECT_EQ(records[i].max, rows[i].max) << rows[i].name;
        EXPECT_EQ(bool(records[i].isAspect), rows[i].aspect) << rows[i].name;
        EXPECT_EQ(records[i].count, 0) << rows[i].name;
    }
}

// Bounds are inclusive at both ends, so a size on a boundary is in both neighbours.
TEST(SizeFilter, FacetCountsOverSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QSizeF size;
        std::set<std::string> filters;
    };
    // 600 x 500 is 0.3 megapixels, the end of small and the start of medium, and its ratio 1.2
    // lies in 4:3. The edges depend on float precision: as a double, 0.9 is greater than 0.9f and
    // a plain comparison would miss tall. Sizes without a usable area match nothing, although tiny
    // and narrow start at 0. QSizeF() is -1 by -1, whose product and ratio are both 1, so the
    // signs must be checked before the arithmetic.
    const Case cases[] = {
        {"0.3 megapixels, 6:5", {600, 500}, {"small", "medium", "medium+", "4:3"}},
        {"aspect 0.9", {900, 1000}, {"medium", "medium+", "tall", "square"}},
        {"0.02 megapixels, 2:1", {200, 100}, {"tiny", "small", "wide"}},
        {"3 megapixels, 4:3", {2000, 1500}, {"medium", "medium+", "large", "4:3"}},
        {"10 megapixels, 16:9 edge", {4000, 2500}, {"medium+", "large", "xlarge", "35mm", "16:9"}},
        {"narrow one pixel", {1, 2}, {"tiny", "narrow", "tall"}},
        {"huge wide", {100000, 200}, {"medium+", "xlarge", "wide"}},
        {"zero height", {640, 0}, {}},
        {"zero width", {0, 480}, {}},
        {"missing size", QSizeF(), {}},
        {"negative sides", {-1, -1}, {}},
        {"not a number", {nan, 480}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(facetOf(c.size), c.filters) << c.name;
}

TEST(SizeFilter, DocumentPassesEveryFilter)
{
    // Both records must accept the size: one limits megapixels, the other the ratio.
    const std::vector<sizeFilterStruct> mediumSquare =
        MallocSizeFiltersCArray(ZBSizeFilter::sizeFiltersFromArray({QStringLiteral("s0.3t3.0"), QStringLiteral("a0.9t1.15")}));
    // With no records there is nothing to fail, so even a missing size passes.
    const std::vector<sizeFilterStruct> none;
    struct Case {
        const char* name;
        QSizeF size;
        bool passesBoth;
        bool passesNone;
    };
    // 1600 x 900 is 1.44 megapixels, which is medium, but its ratio of about 1.78 is above 1.15.
    // 4000 x 4000 is square but has 16 megapixels.
    const Case cases[] = {
        {"medium square", {1000, 1000}, true, true},
        {"medium, not square", {1600, 900}, false, true},
        {"square, not medium", {4000, 4000}, false, true},
        {"square's lower edge", {900, 1000}, true, true},
        {"medium, 6:5", {600, 500}, false, true},
        {"unknown size", {0, 0}, false, true},
        {"zero height", {1000, 0}, false, true},
        {"missing size", QSizeF(), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZBSizeFilter_DocPasses(mediumSquare, c.size), c.passesBoth) << c.name;
        EXPECT_EQ(ZBSizeFilter_DocPasses(none, c.size), c.passesNone) << c.name;
    }
}

TEST(SizeFilter, CodeStrings)
{
    struct Case {
        const char* code;
        bool aspect;
        float min, max;
    };
    // Parsing stops at the first part it can't read and leaves the rest at 0. In s3 the t is
    // missing, so max stays 0; in sxt2 the min is unreadable and the 2 is not used either. The
    // kind letter is case-sensitive. Blanks around numbers are skipped, and 2e1 is read as 20. A
    // number too large for the type, 1e999, becomes 0 but does not stop the parsing, so max is
    // still 2.
    const Case cases[] = {
        {"s0.3t3.0", false, 0.3f, 3.0f},
        {"a1.4t1.6", true, 1.4f, 1.6f},
        {"s3", false, 3.0f, 0.0f},
        {"A1t2", false, 0.0f, 0.0f},
        {"sxt2", false, 0.0f, 0.0f},
        {"a .5 t\t2e1", true, 0.5f, 20.0f},
        {"s-1t+2", false, -1.0f, 2.0f},
        {"s1e999t2", false, 0.0f, 2.0f},
        {"", false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const ZBSizeFilter filter(QString::fromLatin1(c.code), QString());
        EXPECT_EQ(filter.isAspectRatioFilter(), c.aspect) << c.code;
        EXPECT_EQ(filter.min(), c.min) << c.code;
        EXPECT_EQ(filter.max(), c.max) << c.code;
        // The code is kept as given, even where it did not parse.
        EXPECT_EQ(filter.codeString(), QString::fromLatin1(c.code));
    }
    // s3 passes nothing, however large.
    const std::vector<sizeFilterStruct> s3 = MallocSizeFiltersCArray(ZBSizeFilter::sizeFiltersFromArray({QStringLiteral("s3")}));
    // The image has exactly 3 megapixels, which meets the min of 3 but exceeds the max of 0.
    EXPECT_FALSE(ZBSizeFilter_DocPasses(s3, QSizeF(3000, 1000)));
}

TEST(SizeFilter, DisplayStrings)
{
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("s0.3t3.0"), false), QStringLiteral("medium"));
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("s0.3t3.0"), true), QStringLiteral("medium (0.3 to 3 megapixels)"));
    // Names are found by the spelling of the code, not by its numbers: 0.3 and 0.30 give the same
    // range, but only the second spelling yields the built-in name.
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("s0.3t10000.0"), false), QStringLiteral("over 0.3 megapixels"));
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("s0.30t10000.0"), false), QStringLiteral("medium+"));
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("a0.0t0.5"), true), QStringLiteral("narrow (aspect ratio up to 0.5)"));
    // Numbers are shown with one decimal. 1.15 as a float is slightly below 1.15, so it appears as
    // 1.1.
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("a1.15t1.4"), true), QStringLiteral("4:3 (aspect ratio 1.1 to 1.4)"));
    // A lower bound of 0 is worded as "up to", and a very high upper bound such as 20000 as
    // "over".
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("s0t2"), false), QStringLiteral("up to 2 megapixels"));
    EXPECT_EQ(ZBSizeFilter::displayString(QStringLiteral("a2t20000"), false), QStringLiteral("aspect ratio over 2"));
    EXPECT_EQ(ZBSizeFilter::displayString(QString(), true), QString());
}

} // namespace
