// SPDX-License-Identifier: MIT
#include "fileio/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace kelmora::fileio {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal before writing anything is retried.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write that made no progress counts as failure, so the loop cannot spin forever.
        if (written <= 0) {
            return false;
        }
        // A short write advances past what was written: of 10 bytes, 4 written leaves 6 for the
        // next pass.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace kelmora::fileio
