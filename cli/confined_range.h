// SPDX-License-Identifier: MIT
// Conversions [first, last) of a run on up to N threads: confined, with every SOURCE opened
// first, or (--no-sandbox) each opened as a thread reaches it.
#pragma once

#include "cli/prepared_conversion.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace kelmora::cli {

struct Range {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Called from the threads with each conversion's index and end.
using DoneSink = std::function<void(std::size_t index, Done done)>;

// Prepares the range on up to `jobs` threads, then confines the process to the folders it
// writes into; called while the process runs no other thread, since Landlock binds only the
// caller and the threads it starts. With `speak`, the lines on how the run is confined go to
// standard error.
std::vector<Prepared> prepareAndConfine(const std::vector<Conversion>& conversions, Range range,
                                        const Options& options, int jobs, bool speak);

// Converts the range on up to `jobs` threads. `prepared` holds the range's conversions, or is
// empty for each to be prepared as a thread takes it.
void convertRange(const std::vector<Conversion>& conversions, Range range,
                  std::vector<Prepared>& prepared, const Options& options, int jobs,
                  const DoneSink& sink);

} // namespace kelmora::cli
