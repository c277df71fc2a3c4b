#include "platform/exiv2/Exiv2Setup.h"

// exiv2 0.27's header declares std::auto_ptr members.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <mutex>

namespace {

// Recursive: the toolkit may take the lock again while registering a namespace under it.
std::recursive_mutex& xmpMutex()
{
    static auto* mutex = new std::recursive_mutex;   // never freed: worker threads may read XMP during exit
    return *mutex;
}

void lockXmp(void* data, bool lock)
{
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

} // namespace

namespace Exiv2Setup {

void ensureReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, &xmpMutex());
    });
}

} // namespace Exiv2Setup
