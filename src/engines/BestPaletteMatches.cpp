/*
 * Selects the best scores in one run over the offers: a heap of the best few supplies a rising
 * floor, offers that reach it are held, and kept() sorts out the final choice.
 */
#include "engines/BestPaletteMatches.h"

#include <algorithm>
#include <functional>

void BestPaletteMatches::offer(float score, uint32_t result)
{
    _offered = true;
    // Without this, a count of 0 would read the front of an empty heap below.
    if (_count == 0)
        return;
    if (_floor.size() < _count) {
        _floor.push_back(score);
        std::push_heap(_floor.begin(), _floor.end(), std::greater<>());
    } else if (score > _floor.front()) {
        // With a count of 2, scores 0.5 and 0.9 fill the heap; 0.7 then replaces 0.5 and the floor
        // becomes 0.7. A further 0.7 leaves the heap alone but is still held, as its position may
        // win the tie.
        std::pop_heap(_floor.begin(), _floor.end(), std::greater<>());
        _floor.back() = score;
        std::push_heap(_floor.begin(), _floor.end(), std::greater<>());
    } else if (score < _floor.front()) {
        return;
    }
    _held.emplace_back(score, result);
    // Those held that the floor has since passed go now and then, so a search whose scores come
    // rising holds a few times the count rather than every result.
    if (_held.size() >= 8 * _count + 1024)
        dropThoseBelowTheFloor();
}

void BestPaletteMatches::dropThoseBelowTheFloor()
{
    const float floor = _floor.front();
    std::erase_if(_held, [floor](const auto& held) { return held.first < floor; });
}

std::vector<uint32_t> BestPaletteMatches::kept()
{
    if (_held.empty())
        return {};
    float best = _held.front().first;
    for (const auto& [score, result] : _held)
        best = std::max(best, score);
    const std::size_t ties = std::size_t(std::count_if(_held.begin(), _held.end(), [best](const auto& held) { return held.first == best; }));
    // For a count of 2 and scores 0.9, 0.9, 0.9, 0.7, the three ties raise keep to 3.
    const std::size_t keep = std::min(_held.size(), std::max(_count, ties));
    std::partial_sort(_held.begin(), _held.begin() + std::ptrdiff_t(keep), _held.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (!(b.first > a.first) && a.second < b.second);
    });
    std::vector<uint32_t> positions(keep);
    for (std::size_t i = 0; i < keep; ++i)
        positions[i] = _held[i].second;
    return positions;
}
