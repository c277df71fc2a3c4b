#pragma once

// What a results window does with each page of results it takes, for the pages benchmark: the
// section's reads of the reply (VKSection), an item made of each of the page's items
// (VKResultsSectionViewController), every item known by its path (ZBCAController::setResultsArray),
// and the fields of the items the wheel shows read as its slots are filled (name, tags, rating,
// sides, thumbnail path). The fields of the items it does not show are read only when they scroll
// in, which may be never; the benchmark reads those it shows at once, so the page costs no less
// than it does in the window.
//
// Two ways: the window's own (the reply kept as a view, fields read as asked), and the way the
// window read every page before (the reply decoded whole into maps, each item made of its map).
// Main thread, as the window.

#include <QByteArray>

enum class PageReading { View, Maps };

// The wheel shows about a sixth of what it asks for (it asks six times its visible slots and one
// more): of a page of 200, 33.
inline constexpr int kShownItems = 33;

struct WindowPage {
    qsizetype items = -1;    // -1: the reply was refused
    qint64 firstDoc = -1;
};

WindowPage readPageAsWindow(const QByteArray& bytes, PageReading reading);
