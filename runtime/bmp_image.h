// The BMP file image of a capture: 54 bytes of headers, then 24-bit rows, bottom row first,
// each padded to a multiple of four bytes.
#pragma once

#include "runtime/runtime.h"

class QImage;

namespace kelmora {

inline constexpr std::size_t kBmpHeadersSize = 54;

// Bytes in one 24-bit row: ((24 x width + 31) / 32) x 4.
std::size_t bmpRowSize(int width);
// A block from AllocateValue holding the complete file image.
ByteBlock bmpFileImage(const QImage& picture);

} // namespace kelmora
