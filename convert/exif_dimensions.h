// SPDX-License-Identifier: MIT
// The pixel size an EXIF block gives, brought to that of a thumbnail through libexif: the block
// came with the source, whose size it still gives after the picture is scaled down.
#pragma once

#include "convert/readers/row_source.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kelmora::convert {

// The block (from its TIFF header on) with PixelXDimension and PixelYDimension of the Exif IFD,
// and ImageWidth and ImageLength of IFD0, set to `size`, those of them it holds, as libexif saves
// it. The block as it is where it holds none of them, gives that size already, or is one libexif
// does not load cleanly. Empty where the block saved no longer fits one APP1 segment.
std::vector<std::uint8_t> exifWithPixelSize(std::span<const std::uint8_t> exif, PictureSize size);

// The metadata's EXIF block given the size of the picture written; where it no longer fits an
// APP1 segment, it is left out and `exifLeftOut` says so.
void setExifPixelSize(Metadata& metadata, PictureSize size);

} // namespace kelmora::convert
