#include "convert/file_reader.h"

#include <algorithm>

namespace kelmora::convert {

BoundedFileReader::BoundedFileReader(std::FILE* file, std::uint64_t begin, std::uint64_t end)
    : file_(file)
    , position_(begin)
    , end_(std::max(begin, end))
    , buffer_(64 * 1024) {}

void BoundedFileReader::refill() {
    // Seeks each time, so that other reads of the same file in between do no harm.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), remaining()));
    filled_ = std::fseek(file_, static_cast<long>(position_), SEEK_SET) == 0
                  ? std::fread(buffer_.data(), 1, wanted, file_)
                  : 0;
    next_ = 0;
    if (filled_ == 0) {
        end_ = position_; // the file is shorter than it claimed
    }
}

std::uint8_t BoundedFileReader::u8() {
    if (remaining() == 0) {
        return 0;
    }
    if (next_ == filled_) {
        refill();
        if (filled_ == 0) {
            return 0;
        }
    }
    ++position_;
    return buffer_[next_++];
}

bool readAt(std::FILE* file, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

} // namespace kelmora::convert
