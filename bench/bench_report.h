// SPDX-License-Identifier: MIT
// Shared reporting for the benchmarks: medians with their spread, and our figure beside the
// peer's as a ratio, pair by pair where the runs were paired.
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

// A median and the smallest and largest value around it.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread spreadOf(const std::vector<double>& values) {
    if (values.empty()) {
        return {};
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

// Ours / peer's, run by run: a comparison that holds when the machine's speed drifts.
inline std::vector<double> pairRatios(const std::vector<double>& ours,
                                      const std::vector<double>& peer) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
        ratios.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0.0);
    }
    return ratios;
}

// One line: what, our median, the peer's median, ours / peer's.
inline void reportRatio(const std::string& what, double ours, double peer, const char* unit) {
    std::printf("%-48s ours %10.2f %s   peer %10.2f %s   ratio %.3fx\n", what.c_str(), ours, unit,
                peer, unit, peer > 0 ? ours / peer : 0.0);
}

// One line for paired runs: medians with their [min-max], then the pair-by-pair ratio's.
inline void reportPaired(const std::string& what, const std::vector<double>& ours,
                         const std::vector<double>& peer, const char* unit) {
    const Spread a = spreadOf(ours);
    const Spread b = spreadOf(peer);
    const Spread r = spreadOf(pairRatios(ours, peer));
    std::printf("  %-44s ours %8.1f [%.1f-%.1f] %s   peer %8.1f [%.1f-%.1f] %s   ratio %.3fx "
                "[%.3f-%.3f] (n=%zu)\n",
                what.c_str(), a.median, a.min, a.max, unit, b.median, b.min, b.max, unit, r.median,
                r.min, r.max, ours.size());
}

} // namespace kelmora::bench
