#pragma once

// State of the rendering queue shared by its files: preference copies read by render threads
// while the main thread updates them, the call count, and the disk cache's verdicts. Private to
// src/thumbnails.

#include <QString>

#include <atomic>
#include <cstdint>

namespace QuickLookState {

// Separates the original file name from the cache's own suffix in a cached copy's name.
inline const QString kNameMarker = QStringLiteral("_xxUc_");

inline std::atomic<bool> _bordersOnImages{false};
inline std::atomic<bool> _bordersOnMovies{false};
inline std::atomic<bool> _bordersOnOthers{false};
inline std::atomic<bool> _useBordersEvenForLargeThumbs{false};

// Renders finished since start, disk-cache renders included.
inline std::atomic<int32_t> callCount{0};

// The disk cache: the preference, and whether the home volume had room at start.
inline std::atomic<bool> _useCaching{false};
inline std::atomic<bool> gFreeSpaceLooksOK{true};

} // namespace QuickLookState

// Records path as a file that made the renderer throw (cleanOutBadDocs leaves it out).
void recordBadDoc(const QString& path);
