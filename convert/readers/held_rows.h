// SPDX-License-Identifier: MIT
// The rows of a picture that a library decoded whole (libheif, libjxl), given as views into its
// storage: RGB and grey as stored, RGBA turned into ARGB, as the encoder and the flattening take
// it.
#pragma once

#include "convert/readers/row_source.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelmora::convert {

class HeldRows : public RowSource {
public:
    bool readRow(std::span<std::uint8_t> row) override;
    std::span<const std::uint8_t> nextRow(std::span<std::uint8_t> scratch) override;

protected:
    // The storage's top row and the bytes from one row to the next; width and form set first.
    void hold(const std::uint8_t* top, std::size_t stride) {
        top_ = top;
        stride_ = stride;
    }

private:
    std::span<const std::uint8_t> nextStored();

    const std::uint8_t* top_ = nullptr;
    std::size_t stride_ = 0;
    int next_ = 0;
};

} // namespace kelmora::convert
