// SPDX-License-Identifier: MIT
// Every conversion of one run: where each SOURCE goes, and what is refused before it starts.
#pragma once

#include "cli/options.h"
#include "cli/status.h"

#include <optional>
#include <string>
#include <vector>

namespace kelmora::cli {

struct Conversion {
    std::string source;
    std::string target;
    // Not empty: why this conversion is refused before it starts (an earlier SOURCE of the run
    // goes to the same target, or the target is one of the SOURCEs).
    std::string refusal;
};

// SOURCE into TARGET, or with an output folder, each SOURCE into DIR/NAME.jpg (NAME: the
// SOURCE's file name without its extension).
std::vector<Conversion> plannedConversions(const Options& options);

// Why the output folder cannot take the run's files, or nothing; a missing one is made first,
// with its parents.
std::optional<Outcome> refusedOutputFolder(const std::string& folder);

} // namespace kelmora::cli
