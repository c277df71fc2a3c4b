#pragma once

// A palette as stored on a file ("xs.3.5.59.t1234b"), parsed. Immutable after parsing, so any
// thread may read it. The text comes from outside (an attribute of the file): parsing never
// writes past its 16 slots and treats anything it cannot trust as malformed.

#include "platform/files/ReferenceDate.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

constexpr int kPaletteSlots = 16;
inline constexpr char kPaletteLeadingString[] = "xs.";
inline constexpr char kPaletteLeadingStringAlpha[] = "as.";
inline constexpr char kPaletteVersion[] = "b";
// A palette as stored: "xs." ("as." with transparency), colour indices each followed by ".", then
// the ZBTimeVersionStamp.
using ZBPaletteString = QString;
// "t", the file's time stamp (or "xxx" when unknown), then the palette version "b".
using ZBTimeVersionStamp = QString;

class ZBDocPalette {
public:
    // Empty when the text is of another version (does not end in "b") or names a colour above 82.
    // Only the first 16 numbers are kept. A text of at most 2 characters ending in "b" gives a
    // palette with no colours.
    static std::optional<ZBDocPalette> initWithString(const ZBPaletteString& paletteString);

    // The 16 slots in string order, unused slots -1.
    const int8_t* rawColors() const { return colors.data(); }
    bool hasAlpha() const { return hasAlpha_; }
    int timeStamp() const { return timeStamp_; }

    // Slot 0..15 of the index, 16 when the palette does not hold it.
    int rawColorPosition(int8_t colorIndex) const;
    // True when the stored stamp is the stamp of modTime (seconds since 2001).
    bool timeStampOK(double modTime) const;

    // The modification time cut to whole seconds, its remainder by 1000000 (sign kept), / 100.
    static int timeStampFromModTime(double modTime);
    // "t<stamp>b".
    static ZBTimeVersionStamp secondsSince2000ToTimeVersionStampString(double modTime);
    // True when the text has at least 4 characters and ends with modTime's stamp string.
    static bool timeVersionStampisOK(const ZBPaletteString& paletteString, double modTime);

private:
    ZBDocPalette() { colors.fill(-1); }

    std::array<int8_t, kPaletteSlots> colors;
    bool hasAlpha_ = false;
    int timeStamp_ = 0;
};
