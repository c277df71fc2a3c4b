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
        // Started only once made whole: their threads call the subclasses' conversions.
        for (ZBMDAttributeCache* cache : attributeCaches())
            cache->start();
        sMDImageSizes = new ZBImageSizeCache;
        ZBDocFactSources::makeLaterCaches();
    });
}

std::array<ZBMDAttributeCache*, 3> attributeCaches()
{
    return {sMDItemKeywords, sUserTags, sRatings};
}

} // namespace ZBDocCaches

void ZBDoc::stopAllQueries()
{
    for (ZBMDAttributeCache* cache : ZBDocCaches::attributeCaches()) {
        if (cache)
            cache->stopQuery();
    }
}
