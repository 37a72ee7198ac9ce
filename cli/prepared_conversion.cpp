// SPDX-License-Identifier: MIT
#include "cli/prepared_conversion.h"

#include "cli/convert_one.h"
#include "cli/open_source.h"
#include "fileio/replacement_file.h"

#include <filesystem>
#include <sys/stat.h>

namespace kelmora::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since `start`, truncated toward zero, so a step that took 0.9 ms counts as 0.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The target is newer than its source: a run that made it finished it (a target is only ever
// complete), and the source has not changed since.
bool isNewer(const std::string& target, const std::string& source) {
    struct stat made {};
    struct stat from {};
    // If either stat fails (no target yet, or the source gone), the target does not count as
    // newer, so the conversion goes ahead.
    if (::stat(target.c_str(), &made) != 0 || ::stat(source.c_str(), &from) != 0) {
        return false;
    }
    const auto time = [](const timespec& at) { return std::pair(at.tv_sec, at.tv_nsec); };
    // Compared as (seconds, nanoseconds) pairs, seconds first: a target at 100 s 5 ns is newer
    // than a source at 100 s 3 ns, and equal times are not newer.
    return time(made.st_mtim) > time(from.st_mtim);
}

// The order matters: a refusal wins over everything, and a "-" target returns before the skip
// check and before any folder is made, because standard output has no file to compare and no
// folder.
std::optional<Done> decidedBeforeOpening(const Conversion& conversion, const Options& options) {
    if (!conversion.refusal.empty()) {
        return Done{Finish::Failed, {kExitTargetNotWritten, conversion.refusal}, {}};
    }
    const std::string& target = conversion.target;
    if (target == "-") {
        return std::nullopt;
    }
    if (options.skipExisting && isNewer(target, conversion.source)) {
        return Done{Finish::Skipped, {}, {}};
    }
    if (options.keepFolders) {
        // The target's own folders, made and checked as the output folder is.
        if (auto refusal =
                refusedOutputFolder(std::filesystem::path(target).parent_path().string())) {
            return Done{Finish::Failed, std::move(*refusal), {}};
        }
    }
    return std::nullopt;
}

} // namespace

// The time taken covers both deciding and opening. A SOURCE that cannot be opened becomes a Failed
// decision carrying openSource's outcome, so finish never tries to convert it.
Prepared prepare(const Conversion& conversion, const Options& options) {
    const Clock::time_point start = Clock::now();
    Prepared prepared;
    prepared.decided = decidedBeforeOpening(conversion, options);
    if (!prepared.decided) {
        std::variant<fileio::FileDescriptor, Outcome> opened = openSource(conversion.source);
        if (Outcome* refusal = std::get_if<Outcome>(&opened)) {
            prepared.decided = Done{Finish::Failed, std::move(*refusal), {}};
        } else {
            prepared.source = std::move(std::get<fileio::FileDescriptor>(opened));
        }
    }
    prepared.took = since(start);
    return prepared;
}

Done finish(const Conversion& conversion, Prepared& prepared, const Options& options) {
    if (prepared.decided) {
        // A decided conversion took only its preparing time; a converted one adds that time to its
        // conversion time.
        prepared.decided->took = prepared.took;
        return std::move(*prepared.decided);
    }
    const Clock::time_point start = Clock::now();
    Done done;
    done.outcome = convertOpened(conversion.source, prepared.source.get(), conversion.target,
                                 options.conversion);
    // The descriptor is released as soon as this conversion ends, instead of staying open until
    // the Prepared is destroyed.
    prepared.source.close();
    // Any status other than converted or damaged, including a refused target, counts as Failed.
    done.finish = done.outcome.status == kExitConverted ? Finish::Converted
                  : done.outcome.status == kExitDamaged ? Finish::Damaged
                                                        : Finish::Failed;
    done.took = prepared.took + since(start);
    return done;
}

void addToPlan(ConfinementPlan& plan, const Conversion& conversion, const Prepared& prepared,
               const Options& options) {
    // Nothing is written for a decided conversion or for standard output, so no folder is added.
    if (prepared.decided || conversion.target == "-") {
        return;
    }
    // A kept target is never followed through a link; a replaced one is written where it leads.
    const bool keep = options.conversion.no_clobber != 0;
    const std::string written =
        keep ? conversion.target : fileio::resolvedTarget(conversion.target);
    // A single TARGET's folder is always added. With an output folder, it is added only when the
    // path written to differs from the target. A bare name such as "out.jpg" has an empty parent
    // and becomes ".".
    if (!options.outputDir || written != conversion.target) {
        const std::string folder = std::filesystem::path(written).parent_path().string();
        plan.writable.push_back(folder.empty() ? "." : folder);
    }
    struct stat present {};
    // stat follows links, so this finds an existing file where the replacement will be written. A
    // kept target is never replaced, so it never sets the flag.
    if (!keep && ::stat(written.c_str(), &present) == 0) {
        plan.mayWriteInPlace = true;
    }
}

} // namespace kelmora::cli
