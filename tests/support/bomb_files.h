// SPDX-License-Identifier: MIT
// Files of a few hundred bytes whose headers claim a picture just within the caps: decompression
// bombs that must be refused before any work in proportion to the claim.
#pragma once

#include "tests/support/image_fixtures.h"

#include <string>
#include <vector>

namespace kelmora::testing {

struct BombFile {
    std::string name;
    Bytes bytes;
    bool canvasFormat; // a canvas shows this format too
    // ConvertImageFile's readers know this kind; the others only the command line reads.
    bool convertImageFileKind = true;
};

std::vector<BombFile> bombFiles();

// A 40-byte lossless WebP whose VP8L header claims width x height.
Bytes webpLosslessClaiming(unsigned width, unsigned height);
// A 40-byte animated WebP whose VP8X canvas is width x height (and whose frames are cut off).
Bytes webpCanvasClaiming(unsigned width, unsigned height);
// A one-pixel GIF whose logical screen claims width x height.
Bytes gifScreenClaiming(unsigned width, unsigned height);

} // namespace kelmora::testing
