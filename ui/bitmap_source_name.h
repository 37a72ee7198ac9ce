// SPDX-License-Identifier: MIT
// The file the save converts: "你的图片.BMP" of the current directory, found in any letter case
// of its extension, so a bitmap saved as "你的图片.bmp" gets its JPEG too.
#pragma once

#include "runtime/runtime.h"

namespace kelmora {

// "你的图片.BMP" when it exists or when no case variant does; otherwise the first variant found.
Text bitmapSourceName();

} // namespace kelmora
