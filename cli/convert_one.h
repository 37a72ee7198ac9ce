// SPDX-License-Identifier: MIT
// One conversion as the command line asks for it.
#pragma once

#include "cli/status.h"
#include "convert/conversion.h"

#include <string>

namespace kelmora::cli {

// SOURCE ("-": standard input) into TARGET ("-": standard output, written as it is encoded).
Outcome convertOne(const std::string& source, const std::string& target,
                   const convert::EncoderSettings& settings,
                   const convert::ReadingSettings& reading);

} // namespace kelmora::cli
