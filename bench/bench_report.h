// Shared reporting for the benchmarks: medians, and our figure beside the peer's as a ratio.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kelmora::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One line: what, our median, the peer's median, ours / peer's.
inline void reportRatio(const std::string& what, double ours, double peer, const char* unit) {
    std::printf("%-48s ours %10.2f %s   peer %10.2f %s   ratio %.3fx\n", what.c_str(), ours, unit,
                peer, unit, peer > 0 ? ours / peer : 0.0);
}

} // namespace kelmora::bench
