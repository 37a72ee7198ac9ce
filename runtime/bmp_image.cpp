// SPDX-License-Identifier: MIT
#include "runtime/bmp_image.h"

#include "imaging/dib.h"

#include <QImage>
#include <algorithm>
#include <cstring>

namespace kelmora {

ByteBlock bmpFileImage(const QImage& picture) {
    namespace dib = imaging::dib;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(rgb.width());
    const auto height = static_cast<std::uint32_t>(rgb.height());
    const std::size_t rowSize = *dib::rowStride(width, 24);
    const std::size_t fileSize = dib::kFileAndInfoHeadersSize + rowSize * height;

    auto* storage = static_cast<std::uint8_t*>(AllocateValue(kBlockHeaderSize + fileSize));
    const std::uint32_t blockHeader[2] = {1, static_cast<std::uint32_t>(fileSize)};
    std::uint8_t* at = storage;
    for (const std::uint32_t word : blockHeader) {
        for (int shift = 0; shift < 32; shift += 8) {
            *at++ = static_cast<std::uint8_t>(word >> shift);
        }
    }
    const auto headers = dib::headers24(width, height);
    at = std::copy(headers.begin(), headers.end(), at);
    for (int y = static_cast<int>(height) - 1; y >= 0; --y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = at;
        for (std::uint32_t x = 0; x < width; ++x) {
            *at++ = static_cast<std::uint8_t>(qBlue(in[x]));
            *at++ = static_cast<std::uint8_t>(qGreen(in[x]));
            *at++ = static_cast<std::uint8_t>(qRed(in[x]));
        }
        std::memset(at, 0, rowSize - static_cast<std::size_t>(at - row));
        at = row + rowSize;
    }
    return storage;
}

} // namespace kelmora
