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

inline std::optional<std::size_t> checkedAdd(std::size_t a, std::size_t b) {
    if (b > std::numeric_limits<std::size_t>::max() - a) {
        return std::nullopt;
    }
    return a + b;
}

// Bytes in one row of a Windows bitmap: bits padded to a multiple of 32.
inline std::optional<std::size_t> bitmapRowStride(std::size_t width, std::size_t bitsPerPixel) {
    const auto bits = checkedMul(width, bitsPerPixel);
    if (!bits || *bits > std::numeric_limits<std::size_t>::max() - 31) {
        return std::nullopt;
    }
    return (*bits + 31) / 32 * 4;
}

} // namespace kelmora::imaging
