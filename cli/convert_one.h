// SPDX-License-Identifier: MIT
// One conversion as the command line asks for it.
#pragma once

#include "capi/kelmora_convert.h"
#include "cli/status.h"

#include <string>

namespace kelmora::cli {

// SOURCE ("-": standard input), open as `sourceFd`, into TARGET ("-": standard output, written
// as it is encoded); with no_clobber, a TARGET that exists by the time the JPEG is complete is
// refused. The outcome has the SOURCE's size, and the JPEG's once it is written to a file.
Outcome convertOpened(const std::string& source, int sourceFd, const std::string& target,
                      const kelmora_options& conversion);

} // namespace kelmora::cli
