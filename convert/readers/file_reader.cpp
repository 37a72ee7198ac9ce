// SPDX-License-Identifier: MIT
#include "convert/readers/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kelmora::convert {

BoundedFileReader::BoundedFileReader(std::FILE* file, std::uint64_t begin, std::uint64_t end)
    : file_(file)
    , position_(begin)
    , end_(std::max(begin, end))
    , buffer_(64 * 1024) {}

std::span<const std::uint8_t> BoundedFileReader::buffered(std::size_t atLeast) {
    std::size_t held = filled_ - next_;
    if (held < atLeast && held < remaining()) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(next_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
        next_ = 0;
        filled_ = held;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer_.size() - held, remaining() - held));
        // Seeks each time, so that other reads of the same file in between do no harm.
        const std::size_t read =
            std::fseek(file_, static_cast<long>(position_ + held), SEEK_SET) == 0
                ? std::fread(buffer_.data() + held, 1, wanted, file_)
                : 0;
        filled_ += read;
        held += read;
        if (read < wanted) {
            end_ = position_ + held; // the file is shorter than it claimed
        }
    }
    return {buffer_.data() + next_, held};
}

void BoundedFileReader::consume(std::size_t count) {
    count = std::min(count, filled_ - next_);
    next_ += count;
    position_ += count;
}

std::size_t readUpTo(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    // A file with a descriptor is read in one call a piece, without a seek: the stream's buffer
    // and position are left as they were.
    if (const int fd = ::fileno(file); fd >= 0) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t read = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            done += static_cast<std::size_t>(read);
        }
        return done;
    }
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0
               ? std::fread(bytes.data(), 1, bytes.size(), file)
               : 0;
}

bool readAt(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    return readUpTo(file, offset, bytes) == bytes.size();
}

} // namespace kelmora::convert
