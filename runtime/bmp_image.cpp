// SPDX-License-Identifier: MIT
#include "runtime/bmp_image.h"

#include "imaging/dib.h"

#include <QImage>
#include <algorithm>
#include <cstring>

namespace kelmora {

// Converts to RGB32 first so that every scan line can be read as QRgb values, whatever format the
// source had. The block holds the headers and then one 24-bit row per image row, each rowSize
// bytes long.
ByteBlock bmpFileImage(const QImage& picture) {
    namespace dib = imaging::dib;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(rgb.width());
    const auto height = static_cast<std::uint32_t>(rgb.height());
    const std::size_t rowSize = *dib::rowStride(width, 24);
    const std::size_t fileSize = dib::kFileAndInfoHeadersSize + rowSize * height;

    std::uint8_t* storage = AllocateBlock(fileSize);
    const auto headers = dib::headers24(width, height);
    // The headers go after the first kBlockHeaderSize bytes of the block, and `at` is left on the
    // first byte of pixel data.
    std::uint8_t* at = std::copy(headers.begin(), headers.end(), storage + kBlockHeaderSize);
    // The rows are written bottom row first. y is a signed int so that the y >= 0 test can end the
    // loop; an unsigned counter would wrap past zero.
    for (int y = static_cast<int>(height) - 1; y >= 0; --y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = at;
        for (std::uint32_t x = 0; x < width; ++x) {
            *at++ = static_cast<std::uint8_t>(qBlue(in[x]));
            *at++ = static_cast<std::uint8_t>(qGreen(in[x]));
            *at++ = static_cast<std::uint8_t>(qRed(in[x]));
        }
        // Zeroes the bytes between the last pixel and the row stride. For example, a width of 5
        // writes 15 bytes, so any further bytes up to rowSize are cleared.
        std::memset(at, 0, rowSize - static_cast<std::size_t>(at - row));
        at = row + rowSize;
    }
    // The pointer to the start of the block, header included.
    return storage;
}

} // namespace kelmora
