// SPDX-License-Identifier: MIT
// The rows of an uncompressed bitmap, read from the file one at a time as stored, in either row
// order: every BMP reader's source once it knows where the pixels are and what form they take.
#pragma once

#include "convert/readers/file_reader.h"
#include "convert/readers/source_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelmora::convert {

// Final: a second source from rowsFrom is of this class, so no kind may change its rows.
class BmpRows final : public RowSource {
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

    // readAt reads a file with a descriptor by position, without the stream's buffer or
    // position, so two threads may share it; a stream without one (in memory) is read in order.
    std::unique_ptr<RowSource> rowsFrom(int row) const override {
        if (::fileno(file_.file) < 0) {
            return nullptr;
        }
        auto rows = std::make_unique<BmpRows>(file_, pixelOffset_, stride_, topDown_);
        rows->width = width;
        rows->height = height;
        rows->form = form;
        rows->palette = palette;
        rows->oneComponent = oneComponent;
        rows->next_ = row;
        return rows;
    }

private:
    SourceFile file_;
    std::uint64_t pixelOffset_;
    std::size_t stride_;
    bool topDown_;
    int next_ = 0;
};

} // namespace kelmora::convert
