#pragma once

// The results a similar-colour search keeps, chosen while they are scored: the best few by score,
// equal scores in the results' order, and beyond them every one that ties with the very best.
// Scores may be offered in any order of results. Only those that may still be kept are held: a
// score below the few-th best offered so far is never kept, since that few-th best only rises
// (and the very best with it). One thread at a time.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class BestPaletteMatches {
public:
    // count: how many are kept whatever their scores.
    explicit BestPaletteMatches(std::size_t count) : _count(count) {}

    // result: the result's position, which orders equal scores.
    void offer(float score, uint32_t result);
    bool anyOffered() const { return _offered; }
    // The least score that may still be kept: a score below it would not be (minus infinity until
    // count scores were offered).
    float floor() const { return _floor.size() < _count ? -std::numeric_limits<float>::infinity() : _floor.front(); }
    // A result whose score is known to lie below floor() was offered all the same: it is not held.
    void offerBelowTheFloor() { _offered = true; }
    // The positions kept, best first, equal scores by position.
    std::vector<uint32_t> kept();

private:
    void dropThoseBelowTheFloor();

    std::size_t _count;
    bool _offered = false;
    // The best count scores so far, the least of them on top: the floor a score must reach.
    std::vector<float> _floor;
    std::vector<std::pair<float, uint32_t>> _held;
};
