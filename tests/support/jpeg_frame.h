// SPDX-License-Identifier: MIT
// The frame header (SOFn) of a JPEG, found by walking its markers segment by segment, so that a
// thumbnail inside an APP segment is not taken for the picture. Offsets from the marker: the
// height at 5, the width at 7, the component count at 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelmora::testing {

inline std::optional<std::size_t> jpegFrameHeader(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 2; at + 10 <= bytes.size() && bytes[at] == 0xFF;) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return at;
        }
        at += 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    }
    return std::nullopt;
}

// The component count of a JPEG's frame, or 0 without one.
inline int jpegComponents(const std::vector<std::uint8_t>& bytes) {
    const auto frame = jpegFrameHeader(bytes);
    return frame ? bytes[*frame + 9] : 0;
}

// The JPEG with its frame header claiming another size (the scan data stays as it was).
inline std::vector<std::uint8_t> jpegClaiming(std::vector<std::uint8_t> bytes, std::uint16_t width,
                                              std::uint16_t height) {
    if (const auto frame = jpegFrameHeader(bytes)) {
        bytes[*frame + 5] = static_cast<std::uint8_t>(height >> 8);
        bytes[*frame + 6] = static_cast<std::uint8_t>(height);
        bytes[*frame + 7] = static_cast<std::uint8_t>(width >> 8);
        bytes[*frame + 8] = static_cast<std::uint8_t>(width);
    }
    return bytes;
}

} // namespace kelmora::testing
