#pragma once

// Room for an attribute cache's map (its table, its entries): from the heap while small, and from
// kLargeBytes on in whole huge pages. A folder listed outside the index adds an entry for each of
// its thousands of files at once, and room that size, faulted in 4 KB at a time, cost the listing's
// ordering more than everything else it did; in huge pages it is faulted in a few times. A map
// only grows, so what such room holds beyond the asked-for size is used as it grows (usable()
// says how much there is), and is resident for the map's life.
//
// The room holds zeroes until written; from the heap it is zeroed only when asked.

#include "platform/threads/HugePages.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

class ZBAttributeMapRoom {
public:
    static constexpr std::size_t kLargeBytes = std::size_t(256) << 10;
    enum class Fill { Zeroed, Unset };

    ZBAttributeMapRoom() = default;
    ZBAttributeMapRoom(std::size_t bytes, Fill fill)
        : _huge(bytes >= kLargeBytes)
        , _bytes(_huge ? HugePages::roundedUp(bytes) : bytes)
        , _data(_huge ? HugePages::map(bytes) : ::operator new(bytes, std::align_val_t(kAlignment)))
    {
        if (!_huge && fill == Fill::Zeroed)
            std::memset(_data, 0, _bytes);
    }
    ZBAttributeMapRoom(ZBAttributeMapRoom&& other) noexcept
        : _huge(other._huge), _bytes(std::exchange(other._bytes, 0)), _data(std::exchange(other._data, nullptr))
    {
    }
    ZBAttributeMapRoom& operator=(ZBAttributeMapRoom&& other) noexcept
    {
        ZBAttributeMapRoom gone(std::move(*this));
        _huge = other._huge;
        _bytes = std::exchange(other._bytes, 0);
        _data = std::exchange(other._data, nullptr);
        return *this;
    }
    ~ZBAttributeMapRoom()
    {
        if (!_data)
            return;
        if (_huge)
            HugePages::unmap(_data, _bytes);
        else
            ::operator delete(_data, std::align_val_t(kAlignment));
    }

    void* data() const { return _data; }
    // At least the bytes asked for: huge pages are used whole.
    std::size_t usable() const { return _bytes; }

private:
    static constexpr std::size_t kAlignment = 64;

    bool _huge = false;
    std::size_t _bytes = 0;
    void* _data = nullptr;
};
