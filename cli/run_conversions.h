// SPDX-License-Identifier: MIT
// A run's conversions, confined (unless --no-sandbox) and up to N at once.
#pragma once

#include "cli/batch.h"

#include <vector>

namespace kelmora::cli {

// Runs the conversions, up to the options' jobs at once (0: one per processor), reporting each
// failure as one line on standard error as it happens. Every SOURCE is opened and the process
// confined before the first is decoded; a batch with more SOURCEs than the process may hold open
// goes in chunks, each opened and confined in a worker process of its own. The highest exit
// status of the run.
int runConversions(const std::vector<Conversion>& conversions, const Options& options);

} // namespace kelmora::cli
