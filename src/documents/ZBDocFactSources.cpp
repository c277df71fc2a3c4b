/*
 * Keeps two process-wide hooks, a palette source and a maker of later caches, that a higher layer
 * fills at start-up. Documents reach that layer through the getter and makeLaterCaches(), which
 * report an unwired link while their hook is empty. The source is an atomic pointer, the maker a
 * function guarded by a mutex.
 */
#include "documents/ZBDocFactSources.h"

#include "foundation/UnwiredLink.h"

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
    // Never deleted, so the lock stays usable while other statics are destroyed at exit.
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
    ZBDocPaletteSource* source = sPaletteSource.load();
    if (!source)
        reportUnwiredLink("ZBDocFactSources::setPaletteSource", "the document's palette stays empty");
    return source;
}

void setLaterCachesMaker(std::function<void()> maker)
{
    std::lock_guard guard(laterCaches().lock);
    laterCaches().maker = std::move(maker);
}

void makeLaterCaches()
{
    // Copied under the lock but run outside it: the mutex is not recursive, so a maker that set
    // the hook again would otherwise deadlock.
    std::function<void()> maker;
    {
        std::lock_guard guard(laterCaches().lock);
        maker = laterCaches().maker;
    }
    if (maker)
        maker();
    else
        reportUnwiredLink("ZBDocFactSources::setLaterCachesMaker", "no palette cache is made");
}

} // namespace ZBDocFactSources
