#pragma once

// The widths a binary property list's offsets and references come in. A run of numbers of one
// width is read or written with the width known when compiled, so each number is one swap and one
// load or store, not a choice per number. Private to the codec.

#include <QtGlobal>

namespace PropertyList::detail {

// Runs work.template operator()<U>() with U the unsigned type of width bytes (1, 2, 4 or 8);
// false, and nothing run, for any other width.
template <typename Work>
bool withWidthType(int width, Work&& work)
{
    switch (width) {
    case 1:
        work.template operator()<quint8>();
        return true;
    case 2:
        work.template operator()<quint16>();
        return true;
    case 4:
        work.template operator()<quint32>();
        return true;
    case 8:
        work.template operator()<quint64>();
        return true;
    default:
        return false;
    }
}

} // namespace PropertyList::detail
