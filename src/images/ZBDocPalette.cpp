/*
 * Reads palette strings and makes or checks the time stamp at their end. A string holds two
 * leading characters, colour numbers separated by other characters, a "t", the stamp and the
 * version suffix. The stamp is derived from a modification time, so an equal stamp means the
 * palette is taken as still current.
 */
#include "images/ZBDocPalette.h"

#include "images/ZBPaletteColour.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The stamp after the "t": an optional minus sign and decimal digits; 0 when none are there.
int parseStamp(const char* p, const char* end)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    int64_t value = 0;
    for (; p < end && isDigit(*p); ++p) {
        // The 64-bit value can pass INT32_MAX without overflow before the test; a stamp that large
        // reads as 0.
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return 0;
    }
    return int(negative ? -value : value);
}

} // namespace

std::optional<ZBDocPalette> ZBDocPalette::initWithString(const ZBPaletteString& paletteString)
{
    if (!paletteString.endsWith(QLatin1String(kPaletteVersion)))
        return std::nullopt;
    ZBDocPalette palette;
    if (paletteString.size() <= 2)
        return palette;
    const QByteArray bytes = paletteString.toUtf8();
    palette.hasAlpha_ = bytes.startsWith('a');
    if (bytes.size() <= 4)
        return palette;

    // Skips the two leading characters. From there "1.23.t45" fills slots with 1 and 23, then
    // reads stamp 45.
    const char* p = bytes.constData() + 2;
    const char* end = bytes.constData() + bytes.size();
    int used = 0;
    while (p < end && *p != 't') {
        if (!isDigit(*p)) {
            ++p;
            continue;
        }
        int value = 0;
        for (; p < end && isDigit(*p); ++p) {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so a long run cannot overflow. One number outside the table
            // rejects the whole string.
            if (value >= kPaletteColourCount)
                return std::nullopt;
        }
        // A run that reaches the end without any other character is not a stored number.
        if (p == end)
            break;
        palette.colors[used++] = int8_t(value);
        // Stops before a further number could be written past the last slot.
        if (used == kPaletteSlots)
            break;
    }
    // Numbers past the 16th have no slot: the stamp is still read.
    while (p < end && *p != 't')
        ++p;
    if (p < end && *p == 't')
        palette.timeStamp_ = parseStamp(p + 1, end);
    return palette;
}

int ZBDocPalette::rawColorPosition(int8_t colorIndex) const
{
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        if (colors[slot] == colorIndex)
            return slot;
    }
    // One past the last slot means the colour is absent.
    return kPaletteSlots;
}

bool ZBDocPalette::timeStampOK(double modTime) const
{
    return timeStamp_ == timeStampFromModTime(modTime);
}

int ZBDocPalette::timeStampFromModTime(double modTime)
{
    // Converting such a value to int64_t would be undefined.
    if (!std::isfinite(modTime) || std::fabs(modTime) >= 9.2e18)
        return 0;
    const int64_t seconds = int64_t(modTime);
    // Time 1234567 gives 234567, then 2345: the stamp changes every 100 seconds and repeats after
    // a million. Negative times give stamps of 0 or below, which is why parseStamp accepts a minus
    // sign.
    return int((seconds % 1000000) / 100);
}

ZBTimeVersionStamp ZBDocPalette::secondsSince2000ToTimeVersionStampString(double modTime)
{
    return QStringLiteral("t%1%2").arg(timeStampFromModTime(modTime)).arg(QLatin1String(kPaletteVersion));
}

bool ZBDocPalette::timeVersionStampisOK(const ZBPaletteString& paletteString, double modTime)
{
    // The comparison includes the "t", so an expected stamp of 45 does not match a string ending
    // in t345 and the version.
    return paletteString.size() >= 4 && paletteString.endsWith(secondsSince2000ToTimeVersionStampString(modTime));
}
