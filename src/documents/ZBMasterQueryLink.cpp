/*
 * Keeps one process-wide Master behind a mutex; master() hands out a copy, so its functions run
 * with the lock released.
 */
#include "documents/ZBMasterQueryLink.h"

#include "foundation/UnwiredLink.h"

#include <mutex>

namespace {

std::mutex sLock;

ZBMasterQueryLink::Master& registered()
{
    static auto* master = new ZBMasterQueryLink::Master;
    return *master;
}

} // namespace

namespace ZBMasterQueryLink {

void setMaster(Master master)
{
    std::lock_guard guard(sLock);
    registered() = std::move(master);
}

Master master()
{
    Master master;
    {
        std::lock_guard guard(sLock);
        master = registered();
    }
    // Either function missing counts as unwired; the report is made after unlocking, and the
    // caller still gets the copy.
    if (!master.masterQuery || !master.masterQueryWhenReady)
        reportUnwiredLink("ZBMasterQueryLink::setMaster", "the attribute caches query the whole index");
    return master;
}

} // namespace ZBMasterQueryLink
