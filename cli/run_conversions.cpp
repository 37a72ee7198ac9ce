// SPDX-License-Identifier: MIT
#include "cli/run_conversions.h"

#include "cli/batch_report.h"
#include "cli/chunk_worker.h"
#include "cli/confined_range.h"
#include "cli/run_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace kelmora::cli {
namespace {

// How many SOURCEs one process may hold open besides what it has open already and what its
// conversions open while they run (a target, its folder, a stream's duplicate: a few each). The
// soft limit is raised to the hard one first.
std::size_t sourcesThatFit(std::size_t jobs) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // If the limit cannot be read, nothing is split into chunks.
        return SIZE_MAX;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        // If the raise is refused, the old soft limit is kept and used below.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    std::error_code failed;
    std::size_t open = 0;
    // Where /proc/self/fd cannot be read, the error stops the loop and the count stays 0.
    for (std::filesystem::directory_iterator fd("/proc/self/fd", failed), end; !failed && fd != end;
         fd.increment(failed)) {
        ++open;
    }
    // With a soft limit of 1024, 5 descriptors open and 4 jobs: reserve = 5 + 32 + 32 = 69, and
    // 955 SOURCEs fit. A limit at or below the reserve still allows 1, one SOURCE per chunk.
    const std::size_t reserve = open + 32 + 8 * jobs;
    return limit.rlim_cur > reserve ? static_cast<std::size_t>(limit.rlim_cur) - reserve : 1;
}

} // namespace

int runConversions(const std::vector<Conversion>& conversions, const Options& asked) {
    const auto cores = static_cast<std::size_t>(kelmora_available_cores());
    // Jobs are the asked number, or the cores for 0, capped at the number of conversions but never
    // below 1. With 8 cores and 3 conversions, that is 3 jobs. With none, it is 1, which keeps
    // cores / jobs below from dividing by zero.
    const std::size_t jobs =
        std::min<std::size_t>(asked.jobs != 0 ? static_cast<std::size_t>(asked.jobs) : cores,
                              std::max<std::size_t>(conversions.size(), 1));
    Options options = asked;
    if (options.conversion.threads == 0) {
        // Each job's share of the cores: a batch as wide as the cores converts each file on one.
        options.conversion.threads = static_cast<int>(std::max<std::size_t>(cores / jobs, 1));
    }
    std::optional<RunLog> log;
    if (options.log) {
        // The log is checked and opened before anything is converted, so a bad log stops the run
        // with its status and no file touched.
        if (const auto refusal = refusedLog(*options.log, conversions)) {
            std::fprintf(stderr, "kelmora-convert: %s\n", refusal->message.c_str());
            return refusal->status;
        }
        log.emplace(*options.log);
        if (const auto failure = log->failure()) {
            std::fprintf(stderr, "kelmora-convert: %s\n", failure->message.c_str());
            return failure->status;
        }
    }
    std::vector<int> statuses(conversions.size(), kExitConverted);
    std::optional<BatchReport> report;
    // The progress line needs a batch, no --quiet and a terminal on standard error; the summary
    // needs only a batch and no --quiet.
    const auto startReport = [&] {
        const bool batch = options.outputDir.has_value();
        report.emplace(ReportSettings{conversions.size(),
                                      batch && !options.quiet && ::isatty(STDERR_FILENO),
                                      batch && !options.quiet});
    };
    // The status is stored by index, so the order in which conversions finish does not change the
    // result. The log line is written before the report hears of it.
    const DoneSink account = [&](std::size_t index, Done done) {
        const Conversion& conversion = conversions[index];
        statuses[index] = done.outcome.status;
        if (log) {
            log->add(logLine(
                {conversion.source, conversion.target, done.finish, done.outcome, done.took}));
        }
        // Every branch below starts the report before it converts anything, so `report` is set
        // whenever this runs.
        report->finished(done.finish, done.outcome);
    };
    const Range all{0, conversions.size()};
    const int threads = static_cast<int>(jobs);
    std::vector<Prepared> prepared;
    if (options.noSandbox) {
        startReport();
        convertRange(conversions, all, prepared, options, threads, account);
    } else if (const std::size_t fit = sourcesThatFit(jobs); conversions.size() <= fit) {
        prepared = prepareAndConfine(conversions, all, options, threads, true);
        // Only now: the report's progress thread is confined like the rest.
        startReport();
        convertRange(conversions, all, prepared, options, threads, account);
    } else {
        startReport();
        // With 2500 conversions and 955 that fit, the chunks are [0, 955), [955, 1910) and [1910,
        // 2500), run one after another.
        for (std::size_t first = 0; first < conversions.size(); first += fit) {
            const Range chunk{first, std::min(first + fit, conversions.size())};
            convertInWorker(conversions, chunk, options, threads, first == 0, account);
        }
    }
    int status = kExitConverted;
    for (const int each : statuses) {
        // For statuses {0, 2, 1}, the damaged 2 ranks 1 and the missing 1 ranks 2, so the run ends
        // with 1.
        status = worseStatus(status, each);
    }
    if (log) {
        // A log write that failed during the run is said once at the end, and raises the status
        // even when every conversion succeeded.
        if (const auto failure = log->failure()) {
            report->say(failure->message);
            status = worseStatus(status, failure->status);
        }
    }
    // Reached with `report` always set, since each branch above started it.
    report->end();
    return status;
}

} // namespace kelmora::cli
