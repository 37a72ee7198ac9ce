#include "runtime/bmp_image.h"

#include <QImage>
#include <cstring>

namespace kelmora {
namespace {

void putU16(std::uint8_t*& at, std::uint32_t value) {
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}
void putU32(std::uint8_t*& at, std::uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at, value >> 16);
}

} // namespace

std::size_t bmpRowSize(int width) {
    return (24 * static_cast<std::size_t>(width) + 31) / 32 * 4;
}

ByteBlock bmpFileImage(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const std::size_t rowSize = bmpRowSize(width);
    const std::size_t pixelBytes = rowSize * static_cast<std::size_t>(height);
    const std::size_t fileSize = kBmpHeadersSize + pixelBytes;

    auto* storage = static_cast<std::uint8_t*>(AllocateValue(kBlockHeaderSize + fileSize));
    std::uint8_t* at = storage;
    putU32(at, 1);
    putU32(at, static_cast<std::uint32_t>(fileSize));
    *at++ = 'B';
    *at++ = 'M';
    putU32(at, static_cast<std::uint32_t>(fileSize));
    putU32(at, 0);               // two reserved words
    putU32(at, kBmpHeadersSize); // pixel offset
    putU32(at, 40);              // information header size
    putU32(at, static_cast<std::uint32_t>(width));
    putU32(at, static_cast<std::uint32_t>(height)); // positive: bottom row first
    putU16(at, 1);                                  // planes
    putU16(at, 24);                                 // bits per pixel
    putU32(at, 0);                                  // no compression
    putU32(at, static_cast<std::uint32_t>(pixelBytes));
    for (int i = 0; i < 4; ++i) {
        putU32(at, 0); // resolutions, colours used, important colours
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = at;
        for (int x = 0; x < width; ++x) {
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
