// SPDX-License-Identifier: MIT
// Converts an image file (JPEG, BMP, TIFF, PNG, PCX or Photo CD, told by its content) into a
// JPEG file. Free of Qt.
#pragma once

#include "convert/result_codes.h"

namespace kelmora {

// grayscale: 1 for a one-component JPEG, anything else for colour. quality 1..100;
// optimizeCoding: nonzero for Huffman tables computed for the picture; smoothing 0..100.
// The target is replaced only when it has been written completely; a failure leaves any old
// target as it was. Only regular files are read or written (fileio::ReplacementFile), in place
// where the target's folder takes no new file.
int ConvertImageFile(const char* sourceFile, const char* targetFile, int grayscale, int quality,
                     int optimizeCoding, int smoothing);

} // namespace kelmora
