// SPDX-License-Identifier: MIT
#include "fileio/read_all.h"

#include "fileio/write_all.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace kelmora::fileio {

ssize_t readAll(int fd, std::span<std::uint8_t> into) {
    std::size_t arrived = 0;
    while (arrived < into.size()) {
        const ssize_t got = ::read(fd, into.data() + arrived, into.size() - arrived);
        // An interrupted read is retried, keeping the bytes that have already arrived.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // End of file: the short count is returned, so 0 means the file was already at its end.
        if (got == 0) {
            break;
        }
        arrived += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(arrived);
}

FileFailure copyAll(int from, int to) {
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = readAll(from, buffer);
        if (got < 0) {
            // errno still holds the failed read's error here.
            return {kCannotRead, errno};
        }
        if (!writeAll(to, std::span(buffer).first(static_cast<std::size_t>(got)))) {
            return {kCannotWrite, errno};
        }
        // A short fill means the end of the file was reached; a length that is an exact multiple
        // of 64 KiB takes one more pass, which reads 0 bytes and writes nothing.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            return {};
        }
    }
}

} // namespace kelmora::fileio
