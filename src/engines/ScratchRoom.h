#pragma once

// Room for the arrays one pass over many results works in, taken from a block kept between
// passes. Fresh room that large is faulted in 4 KB at a time, which on a virtual machine costs
// some ten microseconds a page: the arrays of one ordering of 100,000 results took over a thousand
// such faults on the engine's worker, whose heap gives room back between searches, more time than
// the ordering's own work. A kept block is resident already. (Huge pages fault in 2 MB at once,
// but the kernel may compact memory to find one: under load that held an ordering up for up to
// 10 ms.) The two largest blocks of passes that have ended are kept, for the two rooms an
// ordering holds at once; room for a few results comes from the heap and is given back.
//
// Threads: a room is used by one thread at a time; rooms may be made and ended on any thread.

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

class ScratchRoom {
public:
    // bytes: all that take will hand out, each array's bytesFor.
    explicit ScratchRoom(std::size_t bytes);
    ~ScratchRoom();
    ScratchRoom(const ScratchRoom&) = delete;
    ScratchRoom& operator=(const ScratchRoom&) = delete;

    // What to ask for so that take<T>(count) fits, its alignment included.
    template <typename T>
    static constexpr std::size_t bytesFor(std::size_t count)
    {
        return count * sizeof(T) + alignof(T);
    }

    // count values made with T(); asserts that the room holds them.
    template <typename T>
    std::span<T> take(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "the room is given back without destroying what it holds");
        T* start = static_cast<T*>(takeBytes(count * sizeof(T), alignof(T)));
        std::uninitialized_value_construct_n(start, count);
        return {start, count};
    }
    // The same for values that the caller writes before it reads them: nothing is written.
    template <typename T>
    std::span<T> takeUnset(std::size_t count)
    {
        static_assert(std::is_trivial_v<T>, "values that need no making");
        return {static_cast<T*>(takeBytes(count * sizeof(T), alignof(T))), count};
    }

    // A block of room, kept or not.
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

private:
    void* takeBytes(std::size_t bytes, std::size_t alignment);

    Block _block;
    std::size_t _taken = 0;
};
