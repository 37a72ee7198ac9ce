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

} // namespace kelmora::testing
