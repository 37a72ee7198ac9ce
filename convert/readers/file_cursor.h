// SPDX-License-Identifier: MIT
// A file's bytes from an offset on, taken in order through a bounded cursor over what
// BoundedFileReader has read ahead: for readers that take their data a few bytes at a time
// (text, runs) rather than as whole rows at known places.
#pragma once

#include "base/byte_cursor.h"
#include "convert/readers/file_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace kelmora::convert {

class FileCursor {
public:
    FileCursor(std::FILE* file, std::uint64_t begin, std::uint64_t end)
        : data_(file, begin, end)
        , begin_(begin) {}

    // The next byte; nothing at the end of the data or of the file.
    std::optional<std::uint8_t> next() {
        if (cursor_.remaining() == 0 && !refill()) {
            return std::nullopt;
        }
        return cursor_.u8();
    }

    // Fills `bytes` with the next bytes; false where the data or the file ends first.
    bool read(std::span<std::uint8_t> bytes) {
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            if (cursor_.remaining() == 0 && !refill()) {
                return false;
            }
            const std::size_t count = std::min(cursor_.remaining(), bytes.size() - filled);
            std::ranges::copy(cursor_.take(count), bytes.begin() + static_cast<long>(filled));
            filled += count;
        }
        return true;
    }

    // Where the next byte lies in the file.
    std::uint64_t offset() const {
        return begin_ + taken_ + (cursor_.size() - cursor_.remaining());
    }

private:
    bool refill() {
        taken_ += cursor_.size();
        data_.consume(cursor_.size());
        cursor_ = base::ByteCursor(data_.buffered(1));
        return cursor_.remaining() > 0;
    }

    BoundedFileReader data_;
    std::uint64_t begin_;
    // The bytes of the cursors before this one.
    std::uint64_t taken_ = 0;
    base::ByteCursor cursor_{{}};
};

} // namespace kelmora::convert
