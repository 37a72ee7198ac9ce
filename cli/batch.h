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

// Why the --log file cannot be the run's log: it is one of the run's SOURCEs or TARGETs (the same
// file by device and inode, or for a TARGET not made yet the same path), or a folder.
// The records would be written into a picture, or lost when the conversion replaces the file.
std::optional<Outcome> refusedLog(const std::string& log,
                                  const std::vector<Conversion>& conversions);

// Why the output folder cannot take the run's files, or nothing; a missing one is made first,
// with its parents.
std::optional<Outcome> refusedOutputFolder(const std::string& folder);

} // namespace kelmora::cli
