// SPDX-License-Identifier: MIT
#include "imaging/dib.h"

#include "imaging/checked_size.h"

#include <limits>

namespace kelmora::imaging::dib {
namespace {

// Bits run most significant first: pixel x is bit 7 - x % 8 of byte x / 8, so x = 10 reads bit 5
// of byte 1.
void unpack1(const std::uint8_t* stored, const ColourTable& table, std::span<std::uint32_t> out) {
    for (std::size_t x = 0; x < out.size(); ++x) {
        out[x] = table.at(stored[x / 8] >> (7 - x % 8) & 1);
    }
}
// The high nibble comes first: even x takes stored[x / 2] >> 4 and odd x the low nibble, so x = 3
// reads the low half of byte 1.
void unpack4(const std::uint8_t* stored, const ColourTable& table, std::span<std::uint32_t> out) {
    for (std::size_t x = 0; x < out.size(); ++x) {
        out[x] = table.at(x % 2 == 0 ? stored[x / 2] >> 4 : stored[x / 2] & 0x0F);
    }
}
void unpack8(const std::uint8_t* stored, const ColourTable& table, std::span<std::uint32_t> out) {
    for (std::size_t x = 0; x < out.size(); ++x) {
        out[x] = table.at(stored[x]);
    }
}
// Pixels are stored blue, green, red, three bytes each, with no padding between them inside a row.
void unpack24(const std::uint8_t* stored, const ColourTable&, std::span<std::uint32_t> out) {
    for (std::size_t x = 0; x < out.size(); ++x, stored += 3) {
        out[x] = opaque(stored[2], stored[1], stored[0]);
    }
}
// The fourth byte is unused in an uncompressed bitmap.
void unpack32(const std::uint8_t* stored, const ColourTable&, std::span<std::uint32_t> out) {
    // The same blue, green, red order as at 24 bits, stepping four bytes per pixel.
    for (std::size_t x = 0; x < out.size(); ++x, stored += 4) {
        out[x] = opaque(stored[2], stored[1], stored[0]);
    }
}

// Writes little-endian and advances the caller's pointer, so successive calls lay the header
// fields down one after another.
void putU16(std::uint8_t*& at, std::uint32_t value) {
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}
// The low half goes first, which makes the 32-bit value little-endian as well.
void putU32(std::uint8_t*& at, std::uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at, value >> 16);
}

} // namespace

Outcome<InfoHeader> readInfoHeader(base::ByteCursor& cursor) {
    InfoHeader header;
    header.size = cursor.u32le();
    std::int64_t storedHeight = 0;
    // A core header stores width and height as unsigned 16-bit values, so its height can never
    // mark a top-down bitmap.
    if (header.size == kCoreHeaderSize) {
        header.width = cursor.u16le();
        storedHeight = cursor.u16le();
        cursor.u16le(); // planes
        header.bitsPerPixel = cursor.u16le();
    } else if (header.size >= kInfoHeaderSize) {
        header.width = cursor.s32le();
        storedHeight = cursor.s32le();
        cursor.u16le(); // planes
        header.bitsPerPixel = cursor.u16le();
        header.compression = cursor.u32le();
        cursor.skip(12); // image size, resolutions
        header.coloursUsed = cursor.u32le();
        cursor.u32le(); // important colours
    } else {
        // Sizes from 13 to 39, and any below 12, are refused.
        return failed("DIB header size is neither 12 nor 40 or more");
    }
    // A single check after every read covers a header that ends at any of its fields.
    if (!cursor.ok()) {
        return failed("DIB header cut short");
    }
    // A stored height of -100 gives height 100 with topDown set; a positive height means bottom
    // row first.
    header.topDown = storedHeight < 0;
    header.height = header.topDown ? -storedHeight : storedHeight;
    if (header.width <= 0 || header.height <= 0) {
        return failed("DIB width or height not positive");
    }
    return header;
}

Outcome<Masks> readMasks(base::ByteCursor& cursor, const InfoHeader& header) {
    Masks masks;
    masks.red = cursor.u32le();
    masks.green = cursor.u32le();
    masks.blue = cursor.u32le();
    if (header.size >= kInfoHeaderSize + 16) {
        masks.alpha = cursor.u32le();
    }
    if (!cursor.ok()) {
        return failed("DIB bit masks cut short");
    }
    return masks;
}

// Returns the first fault found, in this order. The depth test asks rowUnpacker, so the accepted
// depths are listed in one place only.
const char* canvasHeaderFault(const InfoHeader& header) {
    if (header.size < kInfoHeaderSize) {
        return "DIB with a core header";
    }
    if (header.compression != kUncompressed) {
        return "DIB compressed";
    }
    if (rowUnpacker(header.bitsPerPixel) == nullptr) {
        return "DIB bit depth other than 1, 4, 8, 24 or 32";
    }
    return nullptr;
}

// Width 3 at 24 bits is 72 bits, and (72 + 31) / 32 * 4 = 12 bytes. The check before adding 31
// keeps that sum from wrapping.
std::optional<std::size_t> rowStride(std::size_t width, std::size_t bitsPerPixel) {
    const auto bits = checkedMul(width, bitsPerPixel);
    if (!bits || *bits > std::numeric_limits<std::size_t>::max() - 31) {
        return std::nullopt;
    }
    return (*bits + 31) / 32 * 4;
}

Outcome<ColourTable> readColourTable(base::ByteCursor& cursor, const InfoHeader& header) {
    ColourTable table;
    if (header.bitsPerPixel > 8) {
        return table;
    }
    // At most 8 bits here, so capacity is at most 256 and add never runs past the table. At 4
    // bits, coloursUsed 10 reads 10 entries, while 0 or 300 reads 16.
    const std::size_t capacity = std::size_t{1} << header.bitsPerPixel;
    const std::size_t count =
        header.coloursUsed == 0 || header.coloursUsed > capacity ? capacity : header.coloursUsed;
    const bool core = header.size == kCoreHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = cursor.u8();
        const std::uint8_t g = cursor.u8();
        const std::uint8_t r = cursor.u8();
        // Entries after an information header carry a fourth, unused byte; core entries have only
        // three.
        if (!core) {
            cursor.u8();
        }
        table.add(opaque(r, g, b));
    }
    if (!cursor.ok()) {
        return failed("DIB colour table cut short");
    }
    return table;
}

// Also consulted by canvasHeaderFault and decodeRows, so adding a depth here makes it accepted by
// both.
RowUnpacker rowUnpacker(std::uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return &unpack1;
    case 4:
        return &unpack4;
    case 8:
        return &unpack8;
    case 24:
        return &unpack24;
    case 32:
        return &unpack32;
    default:
        return nullptr;
    }
}

Outcome<Picture> decodeRows(std::span<const std::uint8_t> pixels, std::size_t stride,
                            const InfoHeader& header, const ColourTable& table,
                            const DecodeRequest& request) {
    const RowUnpacker unpack = rowUnpacker(header.bitsPerPixel);
    if (unpack == nullptr) {
        return failed("DIB bit depth other than 1, 4, 8, 24 or 32");
    }
    // An empty result is reported as a picture beyond the caps.
    std::optional<Picture> picture = allocatePicture(header.width, header.height, request);
    if (!picture) {
        return failed("DIB larger than the picture caps");
    }
    for (int y = 0; y < picture->height; ++y) {
        // Bottom-up rows are read in reverse: with height 4, picture row 0 comes from stored row
        // 3.
        const std::size_t storedRow = header.topDown
                                          ? static_cast<std::size_t>(y)
                                          : static_cast<std::size_t>(header.height - 1 - y);
        // Each row unpacks picture->width pixels starting stride bytes after the previous one.
        unpack(pixels.data() + storedRow * stride, table,
               {picture->row(y), static_cast<std::size_t>(picture->width)});
    }
    return std::move(*picture);
}

std::array<std::uint8_t, kFileAndInfoHeadersSize> headers24(std::uint32_t width,
                                                            std::uint32_t height) {
    // Width 3 gives a stride of 12 bytes; with height 2 that makes 24 pixel bytes and a file size
    // of 54 + 24 = 78.
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(*rowStride(width, 24)) * height;
    std::array<std::uint8_t, kFileAndInfoHeadersSize> headers{};
    std::uint8_t* at = headers.data();
    *at++ = 'B';
    *at++ = 'M';
    putU32(at, static_cast<std::uint32_t>(kFileAndInfoHeadersSize) + pixelBytes);
    putU32(at, 0);                                                   // two reserved words
    // A 24-bit bitmap has no colour table, so the pixels begin right after the 54 header bytes.
    putU32(at, static_cast<std::uint32_t>(kFileAndInfoHeadersSize)); // pixel offset
    putU32(at, kInfoHeaderSize);
    putU32(at, width);
    putU32(at, height); // positive: bottom row first
    putU16(at, 1);      // planes
    putU16(at, 24);     // bits per pixel
    putU32(at, kUncompressed);
    putU32(at, pixelBytes);
    // Resolutions, colours used and important colours stay 0.
    return headers;
}

} // namespace kelmora::imaging::dib
