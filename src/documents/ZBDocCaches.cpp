#include "documents/ZBDocCaches.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocFactSources.h"
#include "documents/ZBImageSizeCache.h"

#include <QCoreApplication>

#include <chrono>
#include <mutex>

namespace {

constexpr int kCacheCap = 300000;
// A query stops at its next item; the bound only keeps a hung thread from holding the end up.
constexpr std::chrono::seconds kStopWait{20};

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
        // Their threads end before the application object goes, not during the process's own
        // clean-up; the server's shut-down may have stopped them already.
        qAddPostRoutine(&ZBDoc::stopAllQueries);
    });
}

std::array<ZBMDAttributeCache*, 3> attributeCaches()
{
    return {sRatings, sMDItemKeywords, sUserTags};
}

} // namespace ZBDocCaches

void ZBDoc::stopAllQueries()
{
    const auto caches = ZBDocCaches::attributeCaches();
    // All asked first, so their threads wind down together.
    for (ZBMDAttributeCache* cache : caches) {
        if (cache)
            cache->stopQuery();
    }
    for (ZBMDAttributeCache* cache : caches) {
        if (cache)
            cache->waitUntilStopped(kStopWait);
    }
}
