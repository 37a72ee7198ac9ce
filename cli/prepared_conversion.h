// SPDX-License-Identifier: MIT
// A conversion made ready before the run confines itself: decided already (refused, or skipped
// as done), or with its SOURCE open and its target's folders made. Once confined, the run opens
// no SOURCE and makes no folder.
#pragma once

#include "cli/batch.h"
#include "cli/confinement.h"
#include "cli/run_log.h"
#include "fileio/file_descriptor.h"

#include <chrono>
#include <optional>

namespace kelmora::cli {

struct Done {
    Finish finish = Finish::Converted;
    Outcome outcome;
    std::chrono::milliseconds took{};
};

struct Prepared {
    std::optional<Done> decided;
    fileio::FileDescriptor source;
    std::chrono::milliseconds took{};
};

Prepared prepare(const Conversion& conversion, const Options& options);

// The prepared conversion's end: as decided, or converted now (the SOURCE is closed after).
Done finish(const Conversion& conversion, Prepared& prepared, const Options& options);

// Adds the folder the conversion writes into, where the output folder does not already hold it
// (a single TARGET's, or one that a symbolic link at the target leads to).
void addToPlan(ConfinementPlan& plan, const Conversion& conversion, const Prepared& prepared,
               const Options& options);

} // namespace kelmora::cli
