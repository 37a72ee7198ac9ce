// SPDX-License-Identifier: MIT
// Texts made at run time (a library's formatted warning) that must outlive the conversion: the C
// API's reasons are pointers its callers may keep.
#pragma once

#include <string_view>

namespace kelmora::convert {

// A copy of `text` that lasts as long as the process, the same pointer for the same text. The
// distinct texts kept are bounded (a damaged file's messages carry offsets and counts); past the
// bound `fallback` is given instead.
const char* lastingText(std::string_view text, const char* fallback);

} // namespace kelmora::convert
