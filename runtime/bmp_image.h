// SPDX-License-Identifier: MIT
// The BMP file image of a capture: the 24-bit DIB layout, bottom row first.
#pragma once

#include "runtime/runtime.h"

class QImage;

namespace kelmora {

// A block from AllocateValue holding the complete file image.
ByteBlock bmpFileImage(const QImage& picture);

} // namespace kelmora
