// SPDX-License-Identifier: MIT
// The content of the benchmarks' large pictures: photo-like, smooth gradients with fine texture,
// so that no coder has it easy.
#pragma once

#include "tests/support/image_fixtures.h"

namespace kelmora::bench {

inline testing::Rgb photoPixel(int x, int y) {
    return {static_cast<std::uint8_t>(x / 24 + ((x * y) >> 7 & 15)),
            static_cast<std::uint8_t>(y / 16 + ((x ^ y) & 15)),
            static_cast<std::uint8_t>((x + y) / 40)};
}

// The same picture with sensor-like noise of up to +-20 in each channel: on real photos most of
// the coded data is such fine detail, and the entropy coder's share of the time grows with it.
inline testing::Rgb noisyPhotoPixel(int x, int y) {
    const testing::Rgb base = photoPixel(x, y);
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const auto jitter = [&](std::uint8_t value, int shift) {
        const int noisy = value + static_cast<int>((h >> shift) % 41) - 20;
        return static_cast<std::uint8_t>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
    };
    return {jitter(base.r, 0), jitter(base.g, 8), jitter(base.b, 16)};
}

} // namespace kelmora::bench
