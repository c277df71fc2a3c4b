/*
 * Reads size and shape filters from their code strings, tests image sizes against them and words
 * them for the user. The constructor runs the number scanner twice over the code string to get the
 * two bounds. For testing, the filters are flattened into plain records, and an image is reduced
 * once to megapixels and aspect ratio before it is compared with each record. Passing and counting
 * share the same range test, so a facet count agrees with what that filter alone would let
 * through. Display text uses a built-in name where the code string has one and otherwise describes
 * the range.
 */
#include "images/ZBSizeFilter.h"

#include "platform/strings/StringTables.h"

#include <charconv>
#include <cmath>

namespace {

// The scanner passes over these between numbers.
bool isSkipped(QChar c)
{
    // The kind letter and the separator are skipped like blanks, so the scanner needs no grammar.
    // In "s0.3t3.0" the first scan passes the s and stops at the t, and the second passes the t.
    return c == u'a' || c == u's' || c == u't' || c == u' ' || c == u'\n' || c == u'\t';
}

bool isDigit(const QString& text, qsizetype pos)
{
    return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

// Reads one decimal number (sign, digits, point, exponent) after the skipped characters. Leaves
// pos where it was and value untouched when no number is there, so the next scan fails as well.
void scanFloat(const QString& text, qsizetype& pos, float& value)
{
    qsizetype start = pos;
    while (start < text.size() && isSkipped(text[start]))
        ++start;
    qsizetype end = start;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while a lone
    // "." or sign is not.
    qsizetype digits = 0;
    for (; isDigit(text, end); ++end)
        ++digits;
    if (end < text.size() && text[end] == u'.')
        ++end;
    for (; isDigit(text, end); ++end)
        ++digits;
    if (digits == 0)
        return;
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == u'-' || text[exponent] == u'+'))
            ++exponent;
        // The exponent belongs to the number only if a digit follows. "3e" reads as 3, and the
        // position stays on the e, where the next scan fails.
        if (isDigit(text, exponent)) {
            end = exponent;
            while (isDigit(text, end))
                ++end;
        }
    }
    QByteArray number = text.mid(start, end - start).toLatin1();
    // std::from_chars accepts a leading minus but not a plus. It also ignores the locale, so the
    // point is the decimal mark on any system.
    if (number.startsWith('+'))
        number.remove(0, 1);
    // Out of range (1e999) reads as 0, like a bound that is not there.
    double parsed = 0.0;
    if (std::from_chars(number.constData(), number.constData() + number.size(), parsed).ec != std::errc())
        parsed = 0.0;
    value = float(parsed);
    // The position moves on even when the value was out of range, so "s1e999t5" still reads its
    // maximum as 5.
    pos = end;
}

struct Measures {
    float megapixels;
    float aspectRatio;
};

// Sides that are zero, negative or not numbers mean the size is not known.
bool hasSize(QSizeF size)
{
    // A comparison with a NaN is false, so this form rejects NaN sides without a separate test.
    return size.width() > 0 && size.height() > 0;
}

Measures measuresOf(QSizeF size)
{
    const float width = float(size.width());
    const float height = float(size.height());
    const float area = width * height;
    // A 4000 by 3000 image gives 12 megapixels and a ratio of about 1.33.
    return {float(double(area) * 0.000001), width / height};
}

bool holds(const sizeFilterStruct& record, const Measures& measures)
{
    const float value = record.isAspect ? measures.aspectRatio : measures.megapixels;
    // Both ends belong to the range, so an image of exactly 0.3 megapixels, such as 600 by 500, is
    // held by both "small" and "medium".
    return !(record.min > value || value > record.max);
}

QString formatBound(float bound)
{
    // Two significant digits: 0.3 stays 0.3, while 1.85 is shown as 1.9.
    return QString::asprintf("%0.2g", double(bound));
}

QString serverString(const char* key)
{
    return StringTables::stringIfPresent(QString::fromLatin1(key), QStringLiteral("ServerStrings"));
}

QString describe(const ZBSizeFilter& filter)
{
    const bool aspect = filter.isAspectRatioFilter();
    // A maximum above 1000 stands for no upper limit, so "s10.0t10000.0" is worded as over 10.
    // This is tested first, so a range open at both ends is worded as over 0.
    if (filter.max() > 1000.0f)
        return serverString(aspect ? "ZBAspectFilterOver" : "ZBSizeFilterOver").replace(QStringLiteral("%1"), formatBound(filter.min()));
    // A minimum that could not be read is also 0 and gets this wording.
    if (filter.min() == 0.0f)
        return serverString(aspect ? "ZBAspectFilterUpTo" : "ZBSizeFilterUpTo").replace(QStringLiteral("%1"), formatBound(filter.max()));
    return serverString(aspect ? "ZBAspectFilterBetween" : "ZBSizeFilterBetween")
        .replace(QStringLiteral("%1"), formatBound(filter.min()))
        .replace(QStringLiteral("%2"), formatBound(filter.max()));
}

} // namespace

ZBSizeFilter::ZBSizeFilter(const QString& codeString, const QString& name)
    : isAspectRatioFilter_(codeString.startsWith(u'a'))
    , filterName_(name)
    , codeString_(codeString)
{
    qsizetype pos = 0;
    // Both scans share one position, so the second goes on where the first stopped. If the first
    // finds no number the position stays put, the second fails too, and both bounds remain 0.
    scanFloat(codeString, pos, min_);
    scanFloat(codeString, pos, max_);
}

const QList<ZBSizeFilter>& ZBSizeFilter::defaultSizeFilters()
{
    // Made once under the language's guard for statics; never destroyed, as engine threads read it.
    static const auto* filters = new QList<ZBSizeFilter>{
        {QStringLiteral("s0.0t0.02"), QStringLiteral("tiny")},
        {QStringLiteral("s0.02t0.3"), QStringLiteral("small")},
        {QStringLiteral("s0.3t3.0"), QStringLiteral("medium")},
        {QStringLiteral("s0.30t10000.0"), QStringLiteral("medium+")},
        {QStringLiteral("s3.0t10.0"), QStringLiteral("large")},
        {QStringLiteral("s10.0t10000.0"), QStringLiteral("xlarge")},
        {QStringLiteral("a0.0t0.5"), QStringLiteral("narrow")},
        {QStringLiteral("a0.5t0.9"), QStringLiteral("tall")},
        {QStringLiteral("a0.9t1.15"), QStringLiteral("square")},
        {QStringLiteral("a1.15t1.4"), QStringLiteral("4:3")},
        {QStringLiteral("a1.4t1.6"), QStringLiteral("35mm")},
        {QStringLiteral("a1.6t1.85"), QStringLiteral("16:9")},
        {QStringLiteral("a1.85t10000.0"), QStringLiteral("wide")},
    };
    return *filters;
}

QList<ZBSizeFilter> ZBSizeFilter::sizeFiltersFromArray(const QStringList& codeStrings)
{
    QList<ZBSizeFilter> filters;
    filters.reserve(codeStrings.size());
    for (const QString& codeString : codeStrings)
        filters.append(ZBSizeFilter(codeString, QString()));
    return filters;
}

QString ZBSizeFilter::displayString(const QString& codeString, bool verbose)
{
    if (codeString.isEmpty())
        return QString();
    const ZBSizeFilter filter(codeString, QString());
    QString name;
    for (const ZBSizeFilter& builtIn : defaultSizeFilters()) {
        // The text is compared, not the bounds: "s0.3t3.0" finds "medium", while "s0.3t3" has the
        // same range but gets the described form.
        if (builtIn.codeString() == codeString) {
            name = builtIn.filterName();
            break;
        }
    }
    if (name.isEmpty())
        return describe(filter);
    if (!verbose)
        return name;
    // The name goes in before %2 is replaced. That is harmless because no built-in name contains a
    // percent sign.
    return serverString("ZBFilterVerbose").replace(QStringLiteral("%1"), name).replace(QStringLiteral("%2"), describe(filter));
}

// Despite the name, the vector owns the memory and frees it. Records follow the order of the
// filters, so a caller can match a count to its filter by position.
std::vector<sizeFilterStruct> MallocSizeFiltersCArray(const QList<ZBSizeFilter>& filters)
{
    std::vector<sizeFilterStruct> records;
    records.reserve(size_t(filters.size()));
    for (const ZBSizeFilter& filter : filters)
        records.push_back({filter.min(), filter.max(), char(filter.isAspectRatioFilter() ? 1 : 0), 0});
    return records;
}

bool ZBSizeFilter_DocPasses(std::span<const sizeFilterStruct> records, QSizeF imageSize)
{
    if (!hasSize(imageSize))
        return records.empty();
    const Measures measures = measuresOf(imageSize);
    // Even a 1 by 1 image measures 0.000001, so zero arises only when tiny fractional sides
    // underflow in float. Such a size is treated as unknown.
    if (measures.megapixels == 0.0f)
        return records.empty();
    for (const sizeFilterStruct& record : records) {
        if (!holds(record, measures))
            return false;
    }
    return true;
}

// The counts are raised without a lock, so threads counting at the same time each need their own
// records.
void ZBSizeFilter_AddDoc(std::span<sizeFilterStruct> records, QSizeF imageSize)
{
    if (!hasSize(imageSize))
        return;
    const Measures measures = measuresOf(imageSize);
    if (measures.megapixels == 0.0f)
        return;
    for (sizeFilterStruct& record : records) {
        // Records are counted independently, with no stop at the first match. With the built-in
        // filters a 1000 by 500 image, 0.5 megapixels and ratio 2, counts under "medium",
        // "medium+" and "wide".
        if (holds(record, measures))
            ++record.count;
    }
}
