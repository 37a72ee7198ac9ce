// SPDX-License-Identifier: MIT
// The bytes of a file or of a picture built in memory, as the tests hold them.
#pragma once

#include <cstdint>
#include <vector>

namespace kelmora::testing {

using Bytes = std::vector<std::uint8_t>;

} // namespace kelmora::testing
