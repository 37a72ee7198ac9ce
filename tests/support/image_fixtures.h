// SPDX-License-Identifier: MIT
// Tiny image files built in memory, so each test shows exactly the bytes it is about.
#pragma once

#include "tests/support/bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelmora::testing {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
using PixelAt = std::function<Rgb(int x, int y)>;
using IndexAt = std::function<int(int x, int y)>;

// Uncompressed bottom-up BMP (top-down when topDown) with a 40-byte header.
Bytes bmp24(int width, int height, const PixelAt& pixel, bool topDown = false);
Bytes bmp32(int width, int height, const PixelAt& pixel, bool topDown = false);
// 32 bits with bit masks (blue, green, red in bytes 0 to 2) in a 108-byte header, and an alpha
// mask (0 for none) over byte 3, which holds alphaAt's value.
Bytes bmp32Masks(int width, int height, const PixelAt& pixel, std::uint32_t alphaMask,
                 const std::function<int(int x, int y)>& alphaAt);
// 1, 4 or 8 bits per pixel with the given colour table.
Bytes bmpIndexed(int width, int height, int bitsPerPixel, const std::vector<Rgb>& table,
                 const IndexAt& index, bool topDown = false);
// 16 bits per pixel as stored: 5-5-5 in a 40-byte header, or with masks (red, green, blue) in a
// 108-byte header.
Bytes bmp16(int width, int height, const std::function<std::uint16_t(int x, int y)>& pixel,
            const std::vector<std::uint32_t>& masks = {}, bool topDown = false);
// RLE8 or RLE4 (bitsPerPixel 8 or 4): the header and colour table, then `codes` as they are.
Bytes bmpRle(int width, int height, int bitsPerPixel, const std::vector<Rgb>& table,
             const Bytes& codes, bool topDown = false);
// A picture's RLE8 or RLE4 codes as an encoder writes them: runs of one index, absolute runs of
// three indices or more (padded to a word), an end of line after each row, bottom row first
// (top row first with topDown), then the end of the bitmap.
Bytes rleCodes(int width, int height, int bitsPerPixel, const IndexAt& index, bool topDown = false);

// Baseline JPEG of 1 (grey, from the red channel) or 3 components; progressive on request.
Bytes jpeg(int width, int height, int components, const PixelAt& pixel, int quality = 95,
           bool progressive = false, int restartRows = 0);

// GIF 89a; frames share the global palette. transparentIndex >= 0 adds a graphic control block.
Bytes gif(int width, int height, const std::vector<Rgb>& palette,
          const std::vector<IndexAt>& frames, int transparentIndex = -1);

// One icon or cursor entry: a 24-bit DIB with an AND mask (maskAt true = transparent).
struct IconImage {
    int width;
    int height;
    std::uint8_t colourCount;
    PixelAt pixel;
    std::function<bool(int x, int y)> masked;
};
Bytes iconFile(const std::vector<IconImage>& images, bool cursor = false);
// An icon of one entry made from a bitmap file of any depth (a width x height BMP), with an AND
// mask.
Bytes iconFromBitmap(const Bytes& bitmapFile, int width, int height,
                     const std::function<bool(int x, int y)>& masked);
// An entry's bytes as an icon file stores them: the bitmap's header with the height doubled, its
// colour table and rows, then its AND mask.
Bytes iconEntryBitmap(const Bytes& bitmapFile, int width, int height,
                      const std::function<bool(int x, int y)>& masked);
// An icon or cursor of entries given as stored (a bitmap from iconEntryBitmap, or a PNG); the
// directory's width and height bytes hold each size, 256 as 0.
struct IconEntryBytes {
    int width;
    int height;
    Bytes bytes;
};
Bytes iconOfEntries(const std::vector<IconEntryBytes>& entries, bool cursor = false);

// PCX, run-length coded: 8 bits with a 256-colour palette, or 1 bit. Every byte is coded as a
// run, or with plainSingles, a lone byte below 0xC0 as itself.
Bytes pcx8(int width, int height, const std::vector<Rgb>& palette, const IndexAt& index,
           bool plainSingles = false);
Bytes pcx1(int width, int height, const std::function<bool(int x, int y)>& white);

// 24-bit PCX: three planes (red, green, blue) per line.
Bytes pcx24(int width, int height, const PixelAt& pixel, bool plainSingles = false);

// PNG, 8 bits per channel: RGBA (alpha from alphaAt) or RGB, or a 16-bit grey picture.
Bytes pngRgba(int width, int height, const PixelAt& pixel,
              const std::function<int(int x, int y)>& alphaAt);
Bytes pngRgb(int width, int height, const PixelAt& pixel);
Bytes pngGrey16(int width, int height);
// PNG with a palette of the given colours, 8 bits per index.
Bytes pngPalette(int width, int height, const std::vector<Rgb>& palette, const IndexAt& index);

// TIFF, 8 bits RGB, LZW compressed, written to a file: pixel by pixel, or as three planes; the
// Orientation tag where it is not 1.
bool writeTiff(const char* path, int width, int height, const PixelAt& pixel,
               bool separatePlanes = false, int orientation = 1);

// An uncompressed 8-bit RGB TIFF with its directory first, as many writers store it, so that
// cutting the file short damages strips and leaves the directory whole.
Bytes tiffDirectoryFirst(int width, int height, int rowsPerStrip, const PixelAt& pixel);

// Netpbm PPM (3 channels) or PGM (1), binary or plain, of the given maxval: channel c of pixel
// (x, y) is sample(x, y, c), at most maxval; binary samples past 255 take two bytes, high first.
// `header` goes between the magic number and the raster, as it would be written: whitespace,
// comments, then width, height and maxval.
using SampleAt = std::function<int(int x, int y, int channel)>;
Bytes netpbm(int width, int height, int channels, int maxval, bool plain, const SampleAt& sample);
Bytes netpbmWithHeader(int channels, bool plain, const std::string& header, int width, int height,
                       int maxval, const SampleAt& sample);
// PBM, binary or plain: 1 (black) where black(x, y).
Bytes pbm(int width, int height, bool plain, const std::function<bool(int x, int y)>& black);

// Targa of `bits` a pixel: 8 (grey, the red of the pixel), or true colour of 15, 16, 24 or 32
// (whose alpha is 255 - 3x); run-length coded over the whole picture, so that runs cross rows,
// and stored from the top or the bottom.
Bytes targa(int width, int height, int bits, const PixelAt& pixel, bool runLength = false,
            bool topDown = false);
// 8-bit indexes into a map of 24-bit entries.
Bytes targaMapped(int width, int height, const std::vector<Rgb>& map, const IndexAt& index,
                  bool runLength = false, bool topDown = false);

} // namespace kelmora::testing
