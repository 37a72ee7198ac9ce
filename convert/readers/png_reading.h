// SPDX-License-Identifier: MIT
// The libpng reader's parts that the faster reading of plain PNGs (png_fast_rows.h) builds on.
#pragma once

#include "convert/readers/source_file.h"

namespace kelmora::convert {

// A PNG whose samples have as many bits as `deep` says: 16, or else 8 or fewer. Once accepted,
// libpng has read the file up to the data of the first image data chunk.
Accepted acceptPngOf(SourceFile& source, bool deep);

// Whether libpng gives the samples of a PNG that acceptPngOf accepted as they are stored: 8-bit
// grey or RGB, not interlaced, nothing corrected.
bool givesStoredSamples(const RowSource& accepted);

} // namespace kelmora::convert
