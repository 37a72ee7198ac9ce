// SPDX-License-Identifier: MIT
// The rows of an uncompressed bitmap, read from the file one at a time as stored, in either row
// order: every BMP reader's source once it knows where the pixels are and what form they take.
#pragma once

#include "convert/file_reader.h"
#include "convert/row_source.h"

#include <cstddef>
#include <cstdint>

namespace kelmora::convert {

class BmpRows : public RowSource {
public:
    BmpRows(SourceFile file, std::uint64_t pixelOffset, std::size_t stride, bool topDown)
        : file_(file)
        , pixelOffset_(pixelOffset)
        , stride_(stride)
        , topDown_(topDown) {}

    // The stored pixels go to the encoder as they are. The row's padding is not read, but a file
    // that ends inside it still ends before the last row. Bottom-up files are read from their
    // last row back, one row at a time.
    bool readRow(std::span<std::uint8_t> row) override {
        const std::uint64_t storedRow =
            topDown_ ? next_ : static_cast<std::uint64_t>(height - 1 - next_);
        ++next_;
        const std::uint64_t at = pixelOffset_ + storedRow * stride_;
        return at + stride_ <= file_.size && readAt(file_.file, at, row);
    }

private:
    SourceFile file_;
    std::uint64_t pixelOffset_;
    std::size_t stride_;
    bool topDown_;
    int next_ = 0;
};

} // namespace kelmora::convert
