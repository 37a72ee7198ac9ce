// SPDX-License-Identifier: MIT
// PCX for canvases: 8 bits in one plane with the trailing 256-colour palette, or 1 bit.
#include "imaging/canvas_decoders.h"
#include "imaging/pcx_rle.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kelmora::imaging {
namespace {

// 1 + 256 x 3 = 769 bytes, counted back from the end of the file.
constexpr std::size_t kPaletteBlock = 769; // the marker byte 12, then 256 x RGB

// Run-length coded, of 8 bits in the versions up to 5, or of 1 bit in version 3.
bool kindShown(std::span<const std::uint8_t> bytes) {
    // Byte 1 is the version, byte 2 the encoding (1 is run-length) and byte 3 the bits per pixel.
    // A file too short to hold them counts as an unsupported kind, so another reader may still
    // take it.
    if (bytes.size() < 4 || bytes[2] != 1) {
        return false;
    }
    return (bytes[1] <= 5 && bytes[3] == 8) || (bytes[1] == 3 && bytes[3] == 1);
}

} // namespace

Outcome<Picture> decodePcx(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    if (!kindShown(bytes)) {
        return unsupportedKind("PCX of a kind canvases do not show");
    }
    base::ByteCursor cursor(bytes);
    PcxHeader header;
    // Exactly 128 bytes would be a header with no coded data at all.
    if (bytes.size() <= kPcxHeaderSize || !readPcxHeader(cursor, header)) {
        return failed("PCX of 128 bytes or less");
    }
    const bool eightBit = header.bitsPerPixel == 8;
    if (header.planes != 1) {
        return failed("PCX with more than one plane");
    }
    // A line holds bytesPerLine pixels at 8 bits, or eight times that at 1 bit. With bytesPerLine
    // 4 at 1 bit, a width of up to 32 passes and 33 is refused.
    if (header.width() < 1 || header.height() < 1 ||
        header.bytesPerLine * (eightBit ? 1 : 8) < header.width()) {
        return failed("PCX size does not fit its lines");
    }

    std::size_t dataEnd = bytes.size();
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) { // no palette: a grey ramp
        const auto level = static_cast<std::uint8_t>(i);
        palette[i] = opaque(level, level, level);
    }
    // The palette is used only when the marker 12 sits exactly 769 bytes from the end. Otherwise
    // the grey ramp stays and the coded data runs to the end of the file.
    if (eightBit && bytes.size() >= kPcxHeaderSize + kPaletteBlock &&
        bytes[bytes.size() - kPaletteBlock] == 12) {
        dataEnd = bytes.size() - kPaletteBlock;
        const std::uint8_t* entry = bytes.data() + dataEnd + 1;
        for (std::size_t i = 0; i < palette.size(); ++i, entry += 3) {
            palette[i] = opaque(entry[0], entry[1], entry[2]);
        }
    }

    const auto neededRows = static_cast<std::size_t>(
        std::max(0, neededExtent(static_cast<int>(header.width()),
                                 static_cast<int>(header.height()), request)
                        .height));
    const std::size_t codedBytes = dataEnd - kPcxHeaderSize;
    // Only the rows the request needs are checked. For example, 100 rows of 640 bytes need 64000 /
    // 32 = 2000 coded bytes, and any fewer is refused before storage is taken.
    if (neededRows * header.bytesPerLine > codedBytes * kPcxMostBytesPerCodedByte) {
        return failed("PCX data too short for its rows");
    }
    std::optional<Picture> picture = allocatePicture(header.width(), header.height(), request);
    if (!picture) {
        return failed("PCX size outside the picture caps");
    }
    // Limiting the cursor to dataEnd keeps the palette from being decoded as pixel runs.
    base::ByteCursor data(bytes.subspan(0, dataEnd));
    data.seek(kPcxHeaderSize);
    std::vector<std::uint8_t> line(header.bytesPerLine);
    // picture->height may be below the header's height. Lines must be decoded in order because
    // runs carry no line index, so the rows after it are simply never read.
    for (int y = 0; y < picture->height; ++y) {
        if (!decodePcxLine(data, line)) {
            return failed("PCX data ends before the picture does");
        }
        std::uint32_t* out = picture->row(y);
        for (int x = 0; x < picture->width; ++x) {
            // At 1 bit the leftmost pixel is the most significant bit, and a set bit is white.
            out[x] = eightBit ? palette[line[x]]
                              : ((line[x / 8] >> (7 - x % 8) & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u);
        }
    }
    return std::move(*picture);
}

} // namespace kelmora::imaging
