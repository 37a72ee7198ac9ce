// SPDX-License-Identifier: MIT
// A decoded canvas picture: 32-bit pixels 0xAARRGGBB, rows top-down, no padding.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kelmora::imaging {

struct Picture {
    // The pixels held, possibly fewer than the picture has (only what will be painted).
    int width = 0;
    int height = 0;
    // The picture's own size, which decides where it is painted.
    int naturalWidth = 0;
    int naturalHeight = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }
};

// How many pixels of a picture of the natural size the request needs: its top-left
// width x height.
struct PictureExtent {
    int width = 0;
    int height = 0;
};
PictureExtent neededExtent(int naturalWidth, int naturalHeight,
                           const struct DecodeRequest& request);

// A picture of the natural size, holding only the part that the request needs, and of that only
// every step-th pixel in each direction; nothing when the size is beyond the caps.
std::optional<Picture> allocatePicture(std::int64_t naturalWidth, std::int64_t naturalHeight,
                                       const struct DecodeRequest& request, int step = 1);

inline constexpr std::uint32_t opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// How much of a picture is going to be painted, so decoders can skip the rest.
struct DecodeRequest {
    // Only the top-left maxWidth x maxHeight pixels are needed (0: no limit).
    int maxWidth = 0;
    int maxHeight = 0;
    // The picture will be centred and shrunk to fit an area of this size (0: not shrunk). A
    // decoder may give a smaller picture that still covers the drawn size (JPEG DCT scaling).
    int fitWidth = 0;
    int fitHeight = 0;
};

} // namespace kelmora::imaging
