#include "documents/ZBDocCaches.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocFactSources.h"
#include "documents/ZBImageSizeCache.h"

#include <mutex>

namespace {

constexpr int kCacheCap = 300000;

} // namespace

namespace ZBDocCaches {

void initializeClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sMDItemKeywords = new ZBKeywordsCache({QStringLiteral("kMDItemKeywords")}, kCacheCap);
        sUserTags = new ZBUserTagsCache({QStringLiteral("kMDItemXVUserTags")}, kCacheCap);
        sRatings = new ZBRatingCache({QStringLiteral("kMDItemStarRating")}, kCacheCap);
        sMDImageSizes = new ZBImageSizeCache;
        ZBDocFactSources::makeLaterCaches();
    });
}

} // namespace ZBDocCaches

void ZBDoc::stopAllQueries()
{
    for (ZBMDAttributeCache* cache : {static_cast<ZBMDAttributeCache*>(sMDItemKeywords),
                                      static_cast<ZBMDAttributeCache*>(sUserTags),
                                      static_cast<ZBMDAttributeCache*>(sRatings)}) {
        if (cache)
            cache->stopQuery();
    }
}
