// SPDX-License-Identifier: MIT
// Opens the SOURCE of one conversion, so that a refusal can say why.
#pragma once

#include "cli/status.h"
#include "fileio/file_descriptor.h"

#include <string>
#include <variant>

namespace kelmora::cli {

// "-" is standard input, spooled into an unnamed file in the temporary folder (TMPDIR, else
// /tmp) because the readers seek; the file goes when the descriptor is closed. Anything else is
// a named file, which must be a regular one. On failure: the status and the line that says why.
std::variant<fileio::FileDescriptor, Outcome> openSource(const std::string& operand);

} // namespace kelmora::cli
