#include "documents/ZBMasterQueryLink.h"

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
    std::lock_guard guard(sLock);
    return registered();
}

} // namespace ZBMasterQueryLink
