// SPDX-License-Identifier: MIT
// The TIFF reader, with a choice of how it reaches the pixels. Both ways give the same rows and
// the same result for every file, damaged ones included; tests hold them to it.
#pragma once

#include "convert/readers/source_file.h"

#include <cstdint>
#include <span>

namespace kelmora::convert {

enum class TiffReading {
    AsStored,     // streamed strip by strip where the layout allows, else the whole picture
    WholePicture, // libtiff's whole-picture RGBA reading, always
};

Accepted acceptTiff(SourceFile& source, TiffReading reading);

} // namespace kelmora::convert
