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

} // namespace kelmora::bench
