// SPDX-License-Identifier: MIT
// The benchmarks' WebP and HEIC inputs, encoded with libwebp and libheif from the same pixels as
// the other formats, at the quality phones and web tools use.
#pragma once

#include "tests/support/image_fixtures.h"

#include <filesystem>

namespace kelmora::bench {

// Lossy WebP, quality 90. False when it could not be written.
bool writeWebp(const std::filesystem::path& path, int width, int height,
               const testing::PixelAt& pixel);
// HEIC (HEVC), quality 90. False when libheif has no HEVC encoder or the file could not be written.
bool writeHeic(const std::filesystem::path& path, int width, int height,
               const testing::PixelAt& pixel);

} // namespace kelmora::bench
