/*
 * Answers questions about the machine and the Alt key. Memory and processor count are worked out
 * once in function-local statics, while the version sits in an atomic that SetSystemVersionReader
 * can clear, with 0 meaning unknown. The Leopard and Tiger tests all rest on SystemVersion.
 */
#include "foundation/SystemInfo.h"

#include <QGuiApplication>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr double kMinimumMemory = 256000000.0;

uint32_t askSystemVersion()
{
    utsname name;
    return uname(&name) == 0 ? kCurrentSystemVersion : 0;
}

std::atomic<SystemVersionReader> gVersionReader{&askSystemVersion};
std::atomic<uint32_t> gSystemVersion{0};

} // namespace

double PhysicalMemoryFromReport(double reportedBytes)
{
    return std::max(reportedBytes, kMinimumMemory);
}

double PhysicalMemoryInstalled()
{
    static const double memory = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        // Multiplying as doubles avoids integer overflow; a failed sysconf gives 0.0, which is
        // raised to the minimum.
        return PhysicalMemoryFromReport(pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0);
    }();
    return memory;
}

int ProcessorCount()
{
    static const int count = [] {
        const long configured = sysconf(_SC_NPROCESSORS_CONF);
        return configured > 0 ? int(configured) : 1;
    }();
    return count;
}

uint32_t SystemVersion()
{
    uint32_t version = gSystemVersion.load();
    if (version != 0)
        return version;
    version = gVersionReader.load()();
    gSystemVersion.store(version);
    return version;
}

void SetSystemVersionReader(SystemVersionReader reader)
{
    // Stored before the version is cleared; in reverse, a call in between could keep the old
    // reader's answer.
    gVersionReader.store(reader ? reader : &askSystemVersion);
    gSystemVersion.store(0);
}

bool IsLeopardOrLater()
{
    return SystemVersion() >= 0x1050;
}

bool IsLeopard()
{
    const uint32_t version = SystemVersion();
    return version >= 0x1050 && version <= 0x105F;
}

bool IsTigerOrEarlier()
{
    // An unknown version, 0, counts as true here and false in the two tests above.
    return SystemVersion() < 0x1050;
}

bool IsOptionKeyDown()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}
