// SPDX-License-Identifier: MIT
// GIF's records before the first image, read with giflib's record calls (never DGifSlurp, which
// reads every frame), for the canvas and the converter alike.
#pragma once

#include <gif_lib.h>

namespace kelmora::imaging {

// Reads extensions up to the first image descriptor and that descriptor; false when there is
// none. Where `transparentIndex` is given, it takes the last graphic control block's transparent
// index (left as it was when there is none).
bool advanceToFirstImage(GifFileType* gif, int* transparentIndex = nullptr);

} // namespace kelmora::imaging
