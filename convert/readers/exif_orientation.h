// SPDX-License-Identifier: MIT
// The Orientation tag (0x0112) of IFD0 in an EXIF block given as a TIFF structure, from its
// byte-order mark on. Readers whose library turns the picture upright set it to 1, so that no
// viewer turns it again; readers of a format that stores the orientation elsewhere build it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora::convert {

// The tag's value as stored; nothing when IFD0 has no such tag or the block is damaged.
std::optional<int> exifOrientation(std::span<const std::uint8_t> exif);

// Sets the tag where IFD0 holds it; false (the block unchanged) where it does not.
bool setExifOrientation(std::span<std::uint8_t> exif, int orientation);

// A little-endian TIFF block whose IFD0 holds the Orientation tag and nothing else.
std::vector<std::uint8_t> exifWithOnlyOrientation(int orientation);

} // namespace kelmora::convert
