#pragma once

// The global attribute caches, made by the document class's initialisation (the first document)
// and read directly by the search engines. Null until then; never destroyed.

#include "documents/ZBMDAttributeCache.h"
#include "tags/ZBTagName.h"

#include <array>

Q_DECLARE_METATYPE(ZBTagNameList)

// Index keywords as user tag names (kMDItemKeywords).
inline ZBTagArrayCache* sMDItemKeywords = nullptr;
// Tag-store user tags as tag names (kMDItemXVUserTags).
inline ZBUserTagsCache* sUserTags = nullptr;
// Star ratings (kMDItemStarRating).
inline ZBRatingCache* sRatings = nullptr;

namespace ZBDocCaches {

// Makes the keyword, user-tag and rating caches (cap 300000) and the image-size cache, then the
// later fact caches (ZBDocFactSources.h). Once; later calls do nothing.
void initializeClass();
// The rating, keyword and user-tag caches, each null until made, in the order a document's drop
// forgets them: the tag caches tell their readers once their own value is gone, and a reader that
// counts ratings on that news must not find the old rating still there.
std::array<ZBMDAttributeCache*, 3> attributeCaches();

} // namespace ZBDocCaches
