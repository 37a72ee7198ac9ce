// SPDX-License-Identifier: MIT
// Which of a source's metadata a JPEG can carry.
#pragma once

#include "convert/row_source.h"

#include <cstdint>
#include <span>

namespace kelmora::convert {

// Drops an ICC profile that does not describe the JPEG's colours (an RGB profile for a colour
// JPEG, a grey one for a grey JPEG): a mismatched profile is worse than none. A profile that
// does not parse, or is too large for the markers that hold one, is dropped too.
void keepWhatFits(Metadata& metadata, bool grayscale);

// Whether an EXIF block (from its TIFF header on) points past its end: its IFD0, the next IFD or
// the Exif IFD, a value of theirs or the thumbnail lies beyond it. Such a block goes on elsewhere
// (a writer spread it over several APP1 segments) or is damaged. A block that is no TIFF
// structure at all does not.
bool exifReachesPastItsEnd(std::span<const std::uint8_t> exif);

} // namespace kelmora::convert
