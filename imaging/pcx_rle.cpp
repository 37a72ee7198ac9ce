#include "imaging/pcx_rle.h"

namespace kelmora::imaging {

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
