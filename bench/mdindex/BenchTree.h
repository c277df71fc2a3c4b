#pragma once

// Generated trees for the index benchmark: many small files in folders of 100, some of them
// small images, some images carrying tag, rating and palette attributes the way the browser
// writes them.

#include <QString>

namespace BenchTree {

struct Shape {
    int files = 0;
    int images = 0;       // how many of the files are images
    int taggedEvery = 0;  // every n-th image gets two tags (0: none)
    bool rich = false;    // a rating on every 4th image, a palette on every one
    int richEvery = 0;    // instead: a rating and a palette on every n-th image (0: as rich says)
};

// Fills root (which must exist and be empty) and returns the number of files and folders made.
qint64 generate(const QString& root, const Shape& shape);

} // namespace BenchTree
