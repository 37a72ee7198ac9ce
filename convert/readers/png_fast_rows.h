// SPDX-License-Identifier: MIT
// The rows of a plain PNG (8-bit grey or RGB, not interlaced, no gamma to correct) inflated by
// ISA-L, about twice as fast as zlib, and unfiltered here. Only what libpng would read the same
// way is read so: each image data chunk whole, its CRC checked before its bytes are inflated,
// then the zlib stream's window, end and checksum. At anything else (a damaged chunk, a stream
// that is short, long or invalid) libpng reads the file again from the start, and gives the rows
// from the first one not yet given, with libpng's verdict.
#pragma once

#include "convert/readers/source_file.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kelmora::convert {

// Where the image data starts, and the picture's layout.
struct PlainPngLayout {
    // The offset of the first image data chunk's length field.
    std::uint64_t firstDataChunk = 0;
    int channels = 3; // 1 (grey) or 3 (RGB), 8 bits each
};

using LibpngFromStart = std::function<std::unique_ptr<RowSource>()>;

// Takes over `accepted`'s size, form and metadata; reads `file` by position only.
std::unique_ptr<RowSource> plainPngRows(std::unique_ptr<RowSource> accepted, SourceFile file,
                                        const PlainPngLayout& layout, LibpngFromStart fallback);

} // namespace kelmora::convert
