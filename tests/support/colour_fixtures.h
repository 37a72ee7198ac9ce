// SPDX-License-Identifier: MIT
// Pictures that carry metadata (ICC profiles made with LittleCMS, EXIF orientation), CMYK and
// 16-bit pictures, and the JPEG's side read back: its profile, its EXIF block and its pixels.
#pragma once

#include "tests/support/bytes.h"

#include <array>
#include <functional>
#include <vector>

namespace kelmora::testing {

// Profiles: LittleCMS's sRGB; a grey one of gamma 2.2; and a CMYK one whose colours are far from
// the plain inversion (its cyan ink comes out red), so that a test can tell which was used.
Bytes srgbProfile();
Bytes greyProfile();
Bytes cmykProfile();

// A little-endian EXIF block (from the TIFF header on) whose first directory holds only the
// orientation.
Bytes exifOfOrientation(int orientation);

using Cmyk = std::array<std::uint8_t, 4>;
using SamplesAt = std::function<std::vector<std::uint8_t>(int x, int y)>;

// A JPEG of 1, 3 or 4 components (4: CMYK stored inverted, as Adobe's are, with the Adobe
// marker), with the profile in APP2 and the EXIF block in APP1 where they are not empty.
Bytes jpegWith(int width, int height, int components, const SamplesAt& samples,
               const Bytes& profile, const Bytes& exif, int quality = 95);

// A PNG of RGB at 8 or 16 bits (samples given as 16 bits), with iCCP and eXIf where they are
// not empty.
Bytes pngWith(int width, int height, int bitDepth,
              const std::function<std::array<std::uint16_t, 3>(int x, int y)>& rgb16,
              const Bytes& profile, const Bytes& exif);

// A PNG of 8-bit palette indices with a tRNS chunk: entry i has alpha alphas[i].
Bytes pngPaletteWithAlpha(int width, int height,
                          const std::vector<std::array<std::uint8_t, 3>>& colours,
                          const std::vector<std::uint8_t>& alphas,
                          const std::function<int(int x, int y)>& index);

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes pixels;
    Bytes profile;
    // The first APP1 EXIF block, without "Exif\0\0".
    Bytes exif;
};
// Empty pixels when the bytes are not a JPEG libjpeg reads.
DecodedJpeg decodeJpeg(const Bytes& jpeg);

// CMYK pixels (as stored: inverted) to sRGB through `profile` with LittleCMS.
std::vector<std::uint8_t> cmykToSrgb(const Bytes& profile, const std::vector<std::uint8_t>& cmyk);

} // namespace kelmora::testing
