// SPDX-License-Identifier: MIT
// Text for the run log's JSON lines.
#pragma once

#include <string>
#include <string_view>

namespace kelmora::cli {

// `bytes` as a JSON string, quotes included. A file name is bytes, not always UTF-8: valid
// UTF-8 is kept as it is, and each byte that is not part of it is written as a lone surrogate
// \udc80-\udcff, as Python's "surrogateescape" reads and writes it, so that the name can be
// recovered byte for byte (os.fsencode) instead of lost to U+FFFD.
std::string jsonString(std::string_view bytes);

} // namespace kelmora::cli
