#pragma once

// Generated trees for the index benchmark: many small files in folders of 100, some of them
// small images, some images carrying a tag attribute the way the tag store writes it.

#include <QString>

namespace BenchTree {

struct Shape {
    int files = 0;
    int images = 0;       // how many of the files are images
    int taggedEvery = 0;  // every n-th image gets the tag "Red" (0: none)
};

// Fills root (which must exist and be empty) and returns the number of files and folders made.
qint64 generate(const QString& root, const Shape& shape);

} // namespace BenchTree
