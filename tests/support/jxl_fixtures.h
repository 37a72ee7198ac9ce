// SPDX-License-Identifier: MIT
// JPEG XL files written by libjxl's own encoder, for the reader's tests.
#pragma once

#include "tests/support/bytes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kelmora::testing {

struct JxlPicture {
    JxlPicture(int width, int height, int channels, std::vector<std::vector<std::uint8_t>> frames,
               int orientation = 1)
        : width(width)
        , height(height)
        , channels(channels)
        , frames(std::move(frames))
        , orientation(orientation) {}

    int width = 0;
    int height = 0;
    // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; 8 bits each, rows top first.
    int channels = 3;
    // One entry per frame: an animation where there are several.
    std::vector<std::vector<std::uint8_t>> frames;
    // 1 to 8, as EXIF numbers them.
    int orientation = 1;
    // Empty: sRGB.
    std::vector<std::uint8_t> iccProfile;
    bool lossless = true;
};

Bytes jxl(const JxlPicture& picture);

} // namespace kelmora::testing
