// SPDX-License-Identifier: MIT
#include "cli/confined_range.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// each(i) for every i of the range, on up to `jobs` threads (this one among them), each taking
// the next i; the threads have ended when this returns.
void onThreads(Range range, int jobs, const std::function<void(std::size_t)>& each) {
    std::atomic<std::size_t> next = range.first;
    const auto work = [&] {
        for (std::size_t i = next++; i < range.last; i = next++) {
            each(i);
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

} // namespace

void convertRange(const std::vector<Conversion>& conversions, Range range,
                  std::vector<Prepared>& prepared, const Options& options, int jobs,
                  const DoneSink& sink) {
    onThreads(range, jobs, [&](std::size_t i) {
        Prepared item = prepared.empty() ? prepare(conversions[i], options)
                                         : std::move(prepared[i - range.first]);
        sink(i, finish(conversions[i], item, options));
    });
}

std::vector<Prepared> prepareAndConfine(const std::vector<Conversion>& conversions, Range range,
                                        const Options& options, int jobs, bool speak) {
    std::vector<Prepared> prepared(range.last - range.first);
    ConfinementPlan plan;
    if (options.outputDir) {
        plan.writable.push_back(*options.outputDir);
    }
    std::mutex planning;
    // On the run's threads, which end before the confinement (Landlock binds only the threads
    // it finds, and it finds only this one).
    onThreads(range, jobs, [&](std::size_t i) {
        Prepared& item = prepared[i - range.first];
        item = prepare(conversions[i], options);
        // Once confined, no library can be loaded: what this source's reader needs, now.
        if (item.source.valid()) {
            std::uint8_t start[16];
            const ssize_t got = ::pread(item.source.get(), start, sizeof start, 0);
            kelmora_preload_for(start, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        const std::lock_guard lock(planning);
        addToPlan(plan, conversions[i], item, options);
    });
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
