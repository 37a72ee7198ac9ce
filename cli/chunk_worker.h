// SPDX-License-Identifier: MIT
// A chunk of a batch converted in a short-lived worker process, which opens the chunk's SOURCEs,
// confines itself and converts them, telling this process how each ended. A worker that dies (a
// decoder's crash, or the filter's SIGSYS) takes only its unfinished conversions with it.
#pragma once

#include "cli/confined_range.h"

namespace kelmora::cli {

// `sink` is called on this process's thread, as the worker's records arrive; every conversion of
// the range gets exactly one call.
void convertInWorker(const std::vector<Conversion>& conversions, Range range,
                     const Options& options, int jobs, bool speak, const DoneSink& sink);

} // namespace kelmora::cli
