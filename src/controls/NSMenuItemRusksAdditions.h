#pragma once

// Ordering menu items by title as people read them: case ignored, numbers by value
// ("Album", "photo 9", "Photo 10").

class QAction;

// Negative, 0 or positive as a's title sorts before, with or after b's.
int compareMenuItems(const QAction& a, const QAction& b);
