// SPDX-License-Identifier: MIT
// Where an EXIF block's pointers lead: a reader keeps a block only where they stay inside it.
#pragma once

#include <cstdint>
#include <span>

namespace kelmora::convert {

// Whether an EXIF block (from its TIFF header on) points past its end: its IFD0, the next IFD or
// the Exif IFD, a value of theirs or the thumbnail lies beyond it. Such a block goes on elsewhere
// (a writer spread it over several APP1 segments) or is damaged. A block that is no TIFF
// structure at all does not.
bool exifReachesPastItsEnd(std::span<const std::uint8_t> exif);

} // namespace kelmora::convert
