// SPDX-License-Identifier: MIT
// The TIFF reader, with a choice of how it reaches the pixels. Both ways give the same rows and
// the same result for every file, damaged ones included; tests hold them to it.
#pragma once

#include "convert/readers/row_source.h"

#include <cstdint>
#include <span>

namespace kelmora::convert {

enum class TiffReading {
    AsStored,     // streamed strip by strip where the layout allows, else the whole picture
    WholePicture, // libtiff's whole-picture RGBA reading, always
};

Accepted acceptTiff(SourceFile& source, TiffReading reading);

// The file starts as every file libtiff opens does: classic or BigTIFF, in either byte order.
// Another is refused before libtiff is asked (or loaded).
bool startsAsTiff(std::span<const std::uint8_t> start);

} // namespace kelmora::convert
