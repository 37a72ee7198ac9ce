// SPDX-License-Identifier: MIT
// Noise that no filter, transform or entropy coder predicts: a hash of the place.
#pragma once

#include <cstdint>

namespace kelmora::testing {

inline std::uint8_t noiseAt(int x, int y, int channel) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093U ^
                      static_cast<std::uint32_t>(y) * 19349663U ^
                      static_cast<std::uint32_t>(channel) * 83492791U;
    h ^= h >> 13;
    h *= 0x5BD1E995U;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h);
}

} // namespace kelmora::testing
