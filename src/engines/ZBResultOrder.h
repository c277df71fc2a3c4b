#pragma once

// The order of a plain search's results: by colour position (lower first), then rating, tag count
// and pixel area (each higher first), equal keys in their places. Each key becomes one whole
// number, its fields' differing bits above its place, and those numbers are radix sorted, so the
// sort neither compares nor reaches through the places into the keys.
//
// Threads: none of its own; pure functions.

#include <QtGlobal>

#include <cstdint>
#include <span>

struct ZBResultSortKey {
    int colourPosition = 16;
    float rating = 0;
    qsizetype tagCount = 0;
    double area = 0;
};

// Fills order (as long as keys) with the places of the keys in display order; false, order left
// as it was, when they are in that order already. A rating or an area that is not a number orders
// as 0.
bool displayOrderOfKeys(std::span<const ZBResultSortKey> keys, std::span<uint32_t> order);
