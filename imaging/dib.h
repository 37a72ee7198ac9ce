// SPDX-License-Identifier: MIT
// The Windows device-independent bitmap layout, in one place: the information header, the colour
// table, rows padded to 32 bits, and the headers of the 24-bit files that captures write. BMP
// files, icon and cursor entries, the converter's BMP reader and the capture writer all use it.
#pragma once

#include "base/byte_cursor.h"
#include "imaging/outcome.h"
#include "imaging/picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelmora::imaging::dib {

inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::size_t kFileAndInfoHeadersSize = kFileHeaderSize + kInfoHeaderSize;

enum Compression : std::uint32_t { kUncompressed = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

struct InfoHeader {
    std::uint32_t size = 0; // bytes of the header itself: 12 (core) or 40 and more
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, made positive
    bool topDown = false;    // a negative stored height puts the top row first
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t coloursUsed = 0;
};

// The core or information header at the cursor; the cursor is left just after its first 40
// bytes (12 for a core header).
Outcome<InfoHeader> readInfoHeader(base::ByteCursor& cursor);

// The colour masks of a bitfields header. They follow the first 40 bytes, inside a larger header
// or just after one of 40; the alpha mask is there only in a header of 56 bytes or more.
struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};
// The masks at the cursor, where readInfoHeader left it.
Outcome<Masks> readMasks(base::ByteCursor& cursor, const InfoHeader& header);

// Why a header is not one the canvases decode: a core header, compression, or a depth other than
// 1, 4, 8, 24 or 32 bits. nullptr for one they do.
const char* canvasHeaderFault(const InfoHeader& header);

// Bytes in one stored row: the bits padded to a multiple of 32; nothing when that overflows.
std::optional<std::size_t> rowStride(std::size_t width, std::size_t bitsPerPixel);

class ColourTable {
public:
    // An index past the table's end shows opaque black, in bitmaps and icons alike.
    std::uint32_t at(std::size_t index) const {
        return index < count_ ? colours_[index] : 0xFF000000u;
    }
    void add(std::uint32_t colour) { colours_[count_++] = colour; }

private:
    std::array<std::uint32_t, 256> colours_{};
    std::size_t count_ = 0;
};

// The colour table of a header of 8 bits or less, read at the cursor: four bytes per entry
// (three after a core header), `coloursUsed` of them or else all 2^bits. Empty above 8 bits.
Outcome<ColourTable> readColourTable(base::ByteCursor& cursor, const InfoHeader& header);

// Unpacks `out.size()` pixels of one stored row into opaque 0xAARRGGBB pixels.
using RowUnpacker = void (*)(const std::uint8_t* stored, const ColourTable& table,
                             std::span<std::uint32_t> out);
// The unpacker of a depth of 1, 4, 8, 24 or 32 bits; nullptr for any other.
RowUnpacker rowUnpacker(std::uint16_t bitsPerPixel);

// Decodes uncompressed rows, `header.height` of them stored `stride` bytes apart from the start
// of `pixels`, into the part of the picture that the request needs. The caller has checked that
// `pixels` holds every row.
Outcome<Picture> decodeRows(std::span<const std::uint8_t> pixels, std::size_t stride,
                            const InfoHeader& header, const ColourTable& table,
                            const DecodeRequest& request);

// The file and information headers of an uncompressed 24-bit bitmap, bottom row first.
std::array<std::uint8_t, kFileAndInfoHeadersSize> headers24(std::uint32_t width,
                                                            std::uint32_t height);

} // namespace kelmora::imaging::dib
