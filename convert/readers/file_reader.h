// SPDX-License-Identifier: MIT
// Buffered, bounded reading of the open source file for the readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace kelmora::convert {

// Reads bytes [begin, end) of a file through a buffer; never past `end`. A decoder works on the
// buffered bytes as a span and says how many it took.
class BoundedFileReader {
public:
    BoundedFileReader(std::FILE* file, std::uint64_t begin, std::uint64_t end);

    std::uint64_t remaining() const { return end_ - position_; }
    // The bytes read ahead and not yet taken: at least `atLeast` of them (at most the buffer's
    // size), unless fewer remain before the end or the file ends first.
    std::span<const std::uint8_t> buffered(std::size_t atLeast);
    // Takes `count` of the buffered bytes.
    void consume(std::size_t count);

private:
    std::FILE* file_;
    std::uint64_t position_;
    std::uint64_t end_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
};

// Reads up to `bytes.size()` bytes at `offset`; gives how many the file held there.
std::size_t readUpTo(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> bytes);

// Reads exactly `bytes.size()` bytes at `offset`; false when the file is shorter.
bool readAt(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> bytes);

} // namespace kelmora::convert
