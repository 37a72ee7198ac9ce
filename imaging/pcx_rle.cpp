#include "imaging/pcx_rle.h"

#include <algorithm>

namespace kelmora::imaging {

bool decodePcxLine(ByteCursor& data, std::span<std::uint8_t> line) {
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

bool readPcxHeader(ByteCursor& cursor, PcxHeader& header) {
    if (cursor.size() < kPcxHeaderSize) {
        return false;
    }
    cursor.seek(0);
    header.manufacturer = cursor.u8();
    header.version = cursor.u8();
    header.encoding = cursor.u8();
    header.bitsPerPixel = cursor.u8();
    header.left = cursor.u16le();
    header.top = cursor.u16le();
    header.right = cursor.u16le();
    header.bottom = cursor.u16le();
    cursor.seek(65);
    header.planes = cursor.u8();
    header.bytesPerLine = cursor.u16le();
    cursor.seek(kPcxHeaderSize);
    return cursor.ok();
}

} // namespace kelmora::imaging
