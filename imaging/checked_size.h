// SPDX-License-Identifier: MIT
// Overflow-safe size arithmetic and the dimension caps for decoded pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace kelmora::imaging {

// A picture wider or higher than this, or with more pixels than kMaxPixels, is refused.
inline constexpr std::int64_t kMaxDimension = 65535;
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// What follows a format's name in a reader's refusal of a picture beyond the caps, the numbers
// spelt out so that the user learns the limit as well.
#define KELMORA_OVER_THE_CAPS                                                                      \
    " larger than the picture caps (65,535 pixels a side, 268,435,456 in all)"

inline bool dimensionsAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension &&
           width * height <= kMaxPixels;
}

inline std::optional<std::size_t> checkedMul(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        return std::nullopt;
    }
    return a * b;
}

} // namespace kelmora::imaging
