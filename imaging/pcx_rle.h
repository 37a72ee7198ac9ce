// SPDX-License-Identifier: MIT
// PCX run-length coding: a byte of 0xC0 or more repeats the next byte (count in its low six
// bits); any other byte stands for itself. Shared by the canvas decoder and the converter.
#pragma once

#include "base/byte_cursor.h"

#include <cstdint>
#include <span>

namespace kelmora::imaging {

// Decodes runs from `coded` into `line`, from `filled` on, until the line is full or the coded
// bytes end; a repeat count is cut to what the line still needs. A repeat marker whose value byte
// is not in `coded` is left for the next call. Gives how many coded bytes it took.
std::size_t decodePcxRuns(std::span<const std::uint8_t> coded, std::span<std::uint8_t> line,
                          std::size_t& filled);

// Fills one scan line from the cursor's coded data. When the data ends first, the rest of the
// line is zero and the result is false.
bool decodePcxLine(base::ByteCursor& data, std::span<std::uint8_t> line);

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
bool readPcxHeader(base::ByteCursor& cursor, PcxHeader& header);

} // namespace kelmora::imaging
