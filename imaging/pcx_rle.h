// PCX run-length coding: a byte of 0xC0 or more repeats the next byte (count in its low six
// bits); any other byte stands for itself. Shared by the canvas decoder and the converter.
#pragma once

#include "imaging/byte_cursor.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace kelmora::imaging {

// Fills one scan line from the coded data (any source with remaining() and u8(), such as
// ByteCursor). A repeat count is cut to what the line still needs. When the data ends first, the
// rest of the line is zero and the result is false.
template <typename Bytes> bool decodePcxLine(Bytes& data, std::span<std::uint8_t> line) {
    std::size_t filled = 0;
    while (filled < line.size()) {
        if (data.remaining() == 0) {
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
            return false;
        }
        std::uint8_t byte = data.u8();
        std::size_t count = 1;
        if (byte >= 0xC0) {
            count = byte & 0x3F;
            if (data.remaining() == 0) {
                std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
                return false;
            }
            byte = data.u8();
        }
        count = std::min(count, line.size() - filled);
        std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), count, byte);
        filled += count;
    }
    return true;
}

// The fixed 128-byte header.
struct PcxHeader {
    std::uint8_t manufacturer = 0;
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint8_t planes = 0;
    std::uint16_t bytesPerLine = 0;

    std::int64_t width() const { return std::int64_t{right} - left + 1; }
    std::int64_t height() const { return std::int64_t{bottom} - top + 1; }
};

inline constexpr std::size_t kPcxHeaderSize = 128;
// A coded byte pair gives at most 63 bytes, so coded data too short for the lines it must give
// can be refused before any storage is taken for them.
inline constexpr std::size_t kPcxMostBytesPerCodedByte = 32;

// Reads the header; false when fewer than 128 bytes are there.
bool readPcxHeader(ByteCursor& cursor, PcxHeader& header);

} // namespace kelmora::imaging
