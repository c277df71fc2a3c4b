/*
 * Maps one huge page too many, cuts off what lies before and after the aligned stretch and advises
 * huge pages for the rest; map() and unmap() round the byte count alike, so both arrive at the
 * same length.
 */
#include "platform/threads/HugePages.h"

#include "platform/threads/Sanitizers.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

#ifdef VOSK_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace HugePages {

void* map(std::size_t bytes)
{
    const std::size_t length = roundedUp(bytes == 0 ? 1 : bytes);
    // One huge page more than wanted, then trimmed, so the room starts on a huge-page boundary:
    // only an aligned 2 MB can be a huge page.
    const std::size_t mapped = length + kBytes;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    // Rounds up to a multiple of 2 MB. For a 2 MB length mapped at 3 MB, the room is 4 to 6 MB,
    // with 1 MB cut at each end.
    const std::uintptr_t aligned = (start + kBytes - 1) & ~std::uintptr_t(kBytes - 1);
    if (aligned > start)
        ::munmap(memory, aligned - start);
    if (const std::uintptr_t end = aligned + length; end < start + mapped)
        ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#ifdef VOSK_ADDRESS_SANITIZER
    __lsan_register_root_region(reinterpret_cast<void*>(aligned), length);
#endif
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* start, std::size_t bytes)
{
    if (!start)
        return;
    const std::size_t length = roundedUp(bytes == 0 ? 1 : bytes);
#ifdef VOSK_ADDRESS_SANITIZER
    // Before the unmapping, so the leak checker never scans addresses that are gone.
    __lsan_unregister_root_region(start, length);
#endif
    ::munmap(start, length);
}

} // namespace HugePages
