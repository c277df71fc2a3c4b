#pragma once

// The middle and the extremes of repeated runs: a benchmark prints all three, so a lucky or an
// unlucky run shows beside the typical one.

#include <algorithm>
#include <vector>

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}
