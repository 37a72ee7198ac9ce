// SPDX-License-Identifier: MIT
#include "cli/confined_range.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace kelmora::cli {

void convertRange(const std::vector<Conversion>& conversions, Range range,
                  std::vector<Prepared>& prepared, const Options& options, int jobs,
                  const DoneSink& sink) {
    std::atomic<std::size_t> next = range.first;
    const auto work = [&] {
        for (std::size_t i = next++; i < range.last; i = next++) {
            Prepared item = prepared.empty() ? prepare(conversions[i], options)
                                             : std::move(prepared[i - range.first]);
            sink(i, finish(conversions[i], item, options));
        }
    };
    std::vector<std::jthread> helpers;
    const std::size_t workers =
        std::min(static_cast<std::size_t>(std::max(jobs, 1)), range.last - range.first);
    for (std::size_t n = 1; n < workers; ++n) {
        helpers.emplace_back(work);
    }
    work();
}

std::vector<Prepared> prepareAndConfine(const std::vector<Conversion>& conversions, Range range,
                                        const Options& options, bool speak) {
    std::vector<Prepared> prepared;
    prepared.reserve(range.last - range.first);
    ConfinementPlan plan;
    if (options.outputDir) {
        plan.writable.push_back(*options.outputDir);
    }
    for (std::size_t i = range.first; i < range.last; ++i) {
        prepared.push_back(prepare(conversions[i], options));
        addToPlan(plan, conversions[i], prepared.back(), options);
        // Once confined, no library can be loaded: what this source's reader needs, now.
        if (prepared.back().source.valid()) {
            std::uint8_t start[16];
            const ssize_t got = ::pread(prepared.back().source.get(), start, sizeof start, 0);
            kelmora_preload_for(start, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
    }
    std::ranges::sort(plan.writable);
    plan.writable.erase(std::ranges::unique(plan.writable).begin(), plan.writable.end());
    const Confinement confinement = confine(plan);
    if (speak) {
        for (const std::string& line : describe(confinement, options.verbose)) {
            std::fprintf(stderr, "kelmora-convert: %s\n", line.c_str());
        }
    }
    return prepared;
}

} // namespace kelmora::cli
