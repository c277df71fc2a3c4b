#pragma once

// Seeded random search states over every field, with texts made of the pieces that break naive
// escaping: list separators, quotes, "&", "=", "%", backslashes, stars, non-ASCII text and the
// placeholders list splitting once relied on.

#include "search/ZBSearchState.h"

#include <random>

class RandomStates {
public:
    explicit RandomStates(unsigned seed) : _random(seed) {}
    ZBSearchStateRef next();

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
    bool chance(int percent) { return below(100) < percent; }
    QString text();
    QStringList texts(int most);
    template<typename T>
    const T& pick(const std::initializer_list<T>& items)
    {
        return *(items.begin() + below(int(items.size())));
    }

    std::mt19937 _random;
};
