#pragma once

// The names by which the selections panel and its view know the panel's layers, and what a colour
// swatch carries.

#include <QString>

namespace VKSelectionsLayerNames {

inline const QString kTitleLayer = QStringLiteral("titleLayer");
inline const QString kWhereFroms = QStringLiteral("whereFroms");
inline const QString kTagsLayer = QStringLiteral("tagsLayer");
inline const QString kKeywordsLayer = QStringLiteral("keywordsLayer");
inline const QString kRatingLayer = QStringLiteral("ratingLayer");
inline const QString kWidthLayer = QStringLiteral("widthLayer");
inline const QString kHeightLayer = QStringLiteral("heightLayer");
inline const QString kNoSelectionsLayer = QStringLiteral("noSelectionsLayer");
inline const QString kColourLayer = QStringLiteral("ColourLayer");
inline const QString kColourIndexKey = QStringLiteral("colourIndex");
// The highest colour number; a swatch of a higher one is an empty slot.
inline constexpr int kHighestColourIndex = 82;

} // namespace VKSelectionsLayerNames
