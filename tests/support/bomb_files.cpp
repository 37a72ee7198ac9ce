// SPDX-License-Identifier: MIT
#include "tests/support/bomb_files.h"

#include "tests/support/colour_fixtures.h"
#include "tests/support/jpeg_frame.h"

#include <jpeglib.h>
#include <zlib.h>

namespace kelmora::testing {
namespace {

// Overwrites two existing bytes, high byte first. `operator[]` does not check that `at + 1` is in
// range.
void putBig16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}
void putBig32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putBig16(bytes, at, value >> 16);
    putBig16(bytes, at + 2, value & 0xFFFF);
}
// Appends rather than overwrites: `size` bytes, lowest first, so 42 with size 2 gives 42, 0.
void putLittle(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A JPEG of 8 x 8 pixels whose frame header claims another size.
Bytes jpegClaiming(int components, bool progressive, std::uint16_t width, std::uint16_t height) {
    return testing::jpegClaiming(testing::jpeg(
                                     8, 8, components,
                                     [](int, int) {
                                         return Rgb{90, 90, 90};
                                     },
                                     75, progressive),
                                 width, height);
}

// A PNG of one pixel (RGB, 8 or 16 bits) whose header claims another size, its CRC made good
// again.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height, bool interlaced, int bitDepth = 8) {
    Bytes png = testing::pngWith(1, 1, bitDepth,
                                 [](int, int) {
                                     return std::array<std::uint16_t, 3>{1, 2, 3};
                                 },
                                 {}, {});
    // IHDR data starts at 16, with width at 16 and height at 20. Bit depth, colour type,
    // compression and filter take 24 to 27, so interlace is at 28.
    constexpr std::size_t kHeader = 8 + 8; // signature, then IHDR's length and type
    putBig32(png, kHeader, width);
    putBig32(png, kHeader + 4, height);
    png[kHeader + 12] = interlaced ? 1 : 0;
    // The CRC covers the chunk type at 12 and IHDR's 13 data bytes, and is stored right after
    // them, at 29.
    const uLong crc = crc32(0, png.data() + 12, 4 + 13);
    putBig32(png, kHeader + 13, static_cast<std::uint32_t>(crc));
    return png;
}

// A grey TIFF claiming width x height, in one strip or in tiles, over a few bytes of data.
Bytes tiffClaiming(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                   std::uint32_t tileSize) {
    // Uncompressed data is 16 zero bytes, far short of any claimed size.
    Bytes data(16, 0);
    // Compresses 64 zeros at level 9, then shrinks the buffer from the bound to the real stream
    // length.
    if (compression == 8) { // deflate: a real stream of zeros
        uLongf size = compressBound(64);
        Bytes zeros(64, 0);
        data.assign(size, 0);
        compress2(data.data(), &size, zeros.data(), zeros.size(), 9);
        data.resize(size);
    }
    // Rounds up in each direction, so 16384 by 16384 in 4096 tiles gives 4 × 4 = 16 tiles.
    const std::uint32_t tiles =
        tileSize == 0 ? 1
                      : ((width + tileSize - 1) / tileSize) * ((height + tileSize - 1) / tileSize);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // These are TIFF ImageWidth, ImageLength, BitsPerSample 8, Compression, Photometric 1 and
    // SamplesPerPixel 1. Type 3 is SHORT and type 4 is LONG.
    std::vector<Entry> entries = {{256, 4, 1, width},       {257, 4, 1, height}, {258, 3, 1, 8},
                                  {259, 3, 1, compression}, {262, 3, 1, 1},      {277, 3, 1, 1}};
    // Layout: header (8), the directory, the offset and count arrays, then the data.
    const std::uint32_t entryCount = static_cast<std::uint32_t>(entries.size()) + 4;
    // Ends the directory: 8 header bytes, 2 for the count, 12 per entry and 4 for the next offset.
    // With 10 entries that is 134.
    const std::uint32_t arrays = 8 + 2 + 12 * entryCount + 4;
    // With several tiles, an offset array and a byte-count array of 4 bytes per tile come before
    // the data: 16 tiles put the data at 134 + 128 = 262.
    const std::uint32_t dataAt = arrays + (tiles > 1 ? 8 * tiles : 0);
    const std::uint32_t offsets = tiles > 1 ? arrays : dataAt;
    // With a single strip or tile, both fields hold the value directly: the data offset and its
    // length. Otherwise they point to the arrays.
    const std::uint32_t counts =
        tiles > 1 ? arrays + 4 * tiles : static_cast<std::uint32_t>(data.size());
    // RowsPerStrip equal to the height makes a single strip. 284 is PlanarConfiguration. In the
    // tiled case, 322 to 325 give the tile width, tile length, offsets and byte counts.
    if (tileSize == 0) {
        entries.push_back({273, 4, 1, offsets});
        entries.push_back({278, 4, 1, height});
        entries.push_back({279, 4, 1, counts});
        entries.push_back({284, 3, 1, 1});
    } else {
        entries.push_back({322, 4, 1, tileSize});
        entries.push_back({323, 4, 1, tileSize});
        entries.push_back({324, 4, tiles, offsets});
        entries.push_back({325, 4, tiles, counts});
    }
    // "II" means little-endian, 42 marks a TIFF, and the first directory is at offset 8, right
    // after this header.
    Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    putLittle(tiff, entryCount, 2);
    for (const Entry& entry : entries) {
        putLittle(tiff, entry.tag, 2);
        putLittle(tiff, entry.type, 2);
        putLittle(tiff, entry.count, 4);
        putLittle(tiff, entry.value, 4);
    }
    putLittle(tiff, 0, 4); // no next directory
    // Every tile points at the same few bytes of data, with the same byte count.
    if (tiles > 1) {
        for (std::uint32_t i = 0; i < tiles; ++i) {
            putLittle(tiff, dataAt, 4);
        }
        for (std::uint32_t i = 0; i < tiles; ++i) {
            putLittle(tiff, static_cast<std::uint32_t>(data.size()), 4);
        }
    }
    tiff.insert(tiff.end(), data.begin(), data.end());
    return tiff;
}

// Bytes `at` of a file set to a little-endian value.
Bytes withLittle(Bytes bytes, std::size_t at, std::uint32_t value, int size) {
    // Works on a copy. `at()` throws std::out_of_range when the value runs past the end.
    for (int i = 0; i < size; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

void putLittle16(Bytes& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

// A 40-byte lossless WebP whose VP8L header claims width x height.
Bytes webpLosslessClaiming(unsigned width, unsigned height) {
    // The RIFF size 32 is the 40 bytes less the 8 of "RIFF" and the size. The VP8L chunk holds 20
    // bytes, and all bytes not written stay zero.
    Bytes bytes(40, 0);
    std::copy_n("RIFF", 4, bytes.begin());
    putLittle16(bytes, 4, 32);
    std::copy_n("WEBPVP8L", 8, bytes.begin() + 8);
    putLittle16(bytes, 16, 20);
    bytes[20] = 0x2F;
    // Width − 1 takes the low 14 bits and height − 1 the next 14. For 16383, each is 0x3FFE.
    const std::uint32_t bits = (width - 1) | (height - 1) << 14;
    for (int i = 0; i < 4; ++i) {
        bytes[21 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return bytes;
}

// A 40-byte animated WebP whose VP8X canvas is width x height (and whose frames are cut off).
Bytes webpCanvasClaiming(unsigned width, unsigned height) {
    constexpr std::uint8_t kAnimation = 0x02;
    // Only the first 12 bytes of the lossless file, "RIFF", its size 32 and "WEBP", are kept as
    // the head.
    Bytes bytes = webpLosslessClaiming(1, 1);
    Bytes extended(12);
    std::copy_n(bytes.begin(), 12, extended.begin());
    // Adds a VP8X chunk of 10 bytes: the flags byte with the animation bit, three zero bytes, then
    // two 24-bit sizes.
    extended.insert(extended.end(), {'V', 'P', '8', 'X', 10, 0, 0, 0, kAnimation, 0, 0, 0});
    for (const unsigned size : {width - 1, height - 1}) {
        extended.insert(extended.end(),
                        {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                         static_cast<std::uint8_t>(size >> 16)});
    }
    // Appends only 10 bytes of the VP8L chunk, its 8-byte header and 2 bytes of data, which brings
    // the file back to 12 + 12 + 6 + 10 = 40 bytes.
    extended.insert(extended.end(), bytes.begin() + 12, bytes.begin() + 22);
    return extended;
}

// A one-pixel GIF whose logical screen claims width x height.
Bytes gifScreenClaiming(unsigned width, unsigned height) {
    Bytes bytes = testing::gif(1, 1, {{0, 0, 0}, {255, 255, 255}}, {[](int, int) { return 1; }});
    // Offsets 6 and 8 follow the 6-byte GIF signature and hold the logical screen width and
    // height.
    putLittle16(bytes, 6, width);
    putLittle16(bytes, 8, height);
    return bytes;
}

std::vector<BombFile> bombFiles() {
    const auto grey = [](int, int) { return Rgb{128, 128, 128}; };
    Bytes bmp = bmp24(4, 4, grey);
    // Offsets 18 and 22 are the BMP info header's width and height, so 4 × 4 pixels of data claim
    // 16384 × 16384.
    bmp = withLittle(withLittle(bmp, 18, 16384, 4), 22, 16384, 4);
    // PCX Xmax and Ymax at offsets 8 and 10 are inclusive, so 16383 means 16384 pixels. Offset 66
    // is the bytes per line.
    Bytes pcx24Claim = withLittle(withLittle(pcx24(4, 4, grey), 8, 16383, 2), 10, 16383, 2);
    pcx24Claim = withLittle(pcx24Claim, 66, 16384, 2);
    Bytes pcx8Claim = withLittle(
        withLittle(pcx8(4, 4, {{9, 9, 9}}, [](int, int) { return 0; }), 8, 16383, 2), 10, 16383, 2);
    pcx8Claim = withLittle(pcx8Claim, 66, 16384, 2);
    return {
        {"jpeg_baseline_16384", jpegClaiming(3, false, 16384, 16384), true},
        {"jpeg_progressive_grey_16000", jpegClaiming(1, true, 16000, 16000), true},
        {"png_interlaced_16384", pngClaiming(16384, 16384, true), false},
        {"png_16384", pngClaiming(16384, 16384, false), false},
        {"png_16_bits_16384", pngClaiming(16384, 16384, false, 16), false, false},
        {"jpeg_cmyk_16384",
         testing::jpegClaiming(testing::jpegWith(
                                   8, 8, 4,
                                   [](int, int) {
                                       return std::vector<std::uint8_t>{9, 9, 9, 9};
                                   },
                                   {}, {}, 75),
                               16384, 16384),
         false, false},
        {"webp_lossless_16383", webpLosslessClaiming(16383, 16383), false, false},
        {"webp_animation_canvas_16383", webpCanvasClaiming(16383, 16383), false, false},
        {"gif_screen_16383_of_one_pixel", gifScreenClaiming(16383, 16383), false, false},
        {"tiff_grey_strip_16384", tiffClaiming(16384, 16384, 1, 0), false},
        {"tiff_deflate_strip_16384", tiffClaiming(16384, 16384, 8, 0), false},
        {"tiff_deflate_4k_tiles_16384", tiffClaiming(16384, 16384, 8, 4096), false},
        {"bmp_24_16384", bmp, true},
        {"pcx_24_16384", pcx24Claim, false},
        {"pcx_8_16384", pcx8Claim, true},
    };
}

} // namespace kelmora::testing
