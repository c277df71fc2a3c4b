// Palette texts (an attribute of every analysed image, written by any program).
// Contract: a text is refused or gives at most 16 colours, each a colour of the table (0 to 82)
// or -1 for an unused slot, and every colour held is found at its own slot.

#include "FuzzSupport.h"

#include "images/ZBDocPalette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ZBDocPalette> palette = ZBDocPalette::initWithString(text);
    if (!palette)
        return 0;
    const int8_t* colours = palette->rawColors();
    for (int slot = 0; slot < kPaletteSlots; ++slot) {
        const int8_t colour = colours[slot];
        FUZZ_CHECK(colour >= -1 && colour <= 82, "colours lie within the table");
        if (colour < 0)
            continue;
        const int position = palette->rawColorPosition(colour);
        FUZZ_CHECK(position >= 0 && position <= slot && colours[position] == colour, "a colour is found at its slot");
    }
    palette->timeStampOK(8.0e8);
    return 0;
}
