#include "documents/ZBDocFactSources.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<ZBDocPaletteSource*> sPaletteSource{nullptr};

struct LaterCaches {
    std::mutex lock;
    std::function<void()> maker;
};

LaterCaches& laterCaches()
{
    static LaterCaches* caches = new LaterCaches;
    return *caches;
}

} // namespace

namespace ZBDocFactSources {

void setPaletteSource(ZBDocPaletteSource* source)
{
    sPaletteSource.store(source);
}

ZBDocPaletteSource* paletteSource()
{
    return sPaletteSource.load();
}

void setLaterCachesMaker(std::function<void()> maker)
{
    std::lock_guard guard(laterCaches().lock);
    laterCaches().maker = std::move(maker);
}

void makeLaterCaches()
{
    std::function<void()> maker;
    {
        std::lock_guard guard(laterCaches().lock);
        maker = laterCaches().maker;
    }
    if (maker)
        maker();
}

} // namespace ZBDocFactSources
