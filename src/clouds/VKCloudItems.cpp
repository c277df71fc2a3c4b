/*
 * Turns the loosely typed count of a reply item into a number: leadingNumber does the parsing, and
 * count takes its result through relevance, drops the fraction and clamps it to the int range.
 */
#include "clouds/VKCloudItems.h"

#include <cmath>
#include <cstdlib>

namespace VKCloudItems {

double leadingNumber(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
        || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong
        || value.typeId() == QMetaType::Bool) {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0.0;
    }
    const QByteArray text = value.toString().trimmed().toLatin1();
    // Only a decimal number counts: strtod's "inf", "nan" and hex forms are no counts.
    const char* begin = text.constData();
    // A sign is stepped over so that the checks below see the first digit: "-0x1F" is refused like
    // "0x1F", and empty text stops at its closing NUL and gives 0.
    const char* digits = begin + (*begin == '+' || *begin == '-' ? 1 : 0);
    if (!(std::isdigit(static_cast<unsigned char>(*digits)) || (*digits == '.' && std::isdigit(static_cast<unsigned char>(digits[1])))))
        return 0.0;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return 0.0;
    const double number = std::strtod(begin, nullptr);
    return std::isfinite(number) ? number : 0.0;
}

int count(const QVariantMap& item)
{
    const double number = std::trunc(relevance(item));
    // Converting a double outside the int range is undefined, so both ends are clamped first.
    if (number >= 2147483647.0)
        return 2147483647;
    if (number <= -2147483648.0)
        return -2147483647 - 1;
    return int(number);
}

} // namespace VKCloudItems
