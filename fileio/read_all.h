// SPDX-License-Identifier: MIT
// Reading and copying through short reads and interruptions.
#pragma once

#include "fileio/file_failure.h"

#include <cstdint>
#include <span>
#include <sys/types.h>

namespace kelmora::fileio {

// Fills `into` from the descriptor's position, stopping early only at the end of the file: the
// number of bytes read, or -1 with errno set when a read fails.
ssize_t readAll(int fd, std::span<std::uint8_t> into);

// The steps a failed copy names.
inline constexpr char kCannotRead[] = "cannot be read";
inline constexpr char kCannotWrite[] = "cannot be written";

// Copies everything from `from`'s position to its end onto `to`; a failure names the side.
FileFailure copyAll(int from, int to);

} // namespace kelmora::fileio
