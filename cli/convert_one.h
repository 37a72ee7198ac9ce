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

// For kelmora_options.on_message with --verbose: each warning of a reader and each note (what of
// the source is left out) on a line of its own, naming the source. The context is the name.
void sayWhatTheLibrarySays(int kind, const char* text, void* context);

} // namespace kelmora::cli
