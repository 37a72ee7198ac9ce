// SPDX-License-Identifier: MIT
// Writing a whole span to a descriptor, through short writes and interruptions.
#pragma once

#include <cstdint>
#include <span>

namespace kelmora::fileio {

// False when a write fails (a full disk, a size limit); what was written stays.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

} // namespace kelmora::fileio
