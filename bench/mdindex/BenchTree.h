#pragma once

// Generated trees for the index benchmark: many small files in folders of 100, some of them
// small images, some images carrying tag, rating and palette attributes the way the browser
// writes them.

#include <QString>

#include <functional>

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

// Puts a tree of the shape at root, which must not exist: generated there, or with keptTree a
// tree kept between runs (generated first when missing) moved in, since the index does not follow
// links. False (said on stderr) when the kept tree cannot be moved (another file system).
// afterGenerating runs on a tree just generated.
bool placeAt(const QString& root, const QString& keptTree, const Shape& shape,
             const std::function<void(const QString&)>& afterGenerating = {});
// Moves a kept tree back out of root after the run; nothing without one.
void putBack(const QString& root, const QString& keptTree);

} // namespace BenchTree
