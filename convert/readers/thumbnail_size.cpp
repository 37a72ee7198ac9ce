// SPDX-License-Identifier: MIT
#include "convert/readers/thumbnail_size.h"

#include <algorithm>
#include <cstdint>

namespace kelmora::convert {
namespace {

// a * b / c rounded to the nearest, at least 1.
int scaledSide(std::int64_t a, std::int64_t b, std::int64_t c) {
    // Adding c before halving the divisor rounds halves up: a=3, b=1, c=2 gives (6+2)/4 = 2; the
    // max keeps a tiny side at 1.
    return static_cast<int>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
}

} // namespace

PictureSize fitInside(PictureSize picture, PictureSize box) {
    if (picture.width <= box.width && picture.height <= box.height) {
        return picture;
    }
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    // Wider than the box's shape: the width fills the box.
    if (w * box.height >= h * box.width) {
        return {box.width, scaledSide(h, box.width, w)};
    }
    return {scaledSide(w, box.height, h), box.height};
}

PictureSize neededForEitherTurn(PictureSize picture, PictureSize box) {
    const PictureSize upright = fitInside(picture, box);
    // The same box with its sides swapped; taking each side's larger fit covers either turn.
    const PictureSize turned = fitInside(picture, {box.height, box.width});
    return {std::max(upright.width, turned.width), std::max(upright.height, turned.height)};
}

int jpegScaleInEighths(PictureSize picture, PictureSize needed) {
    const auto scaled = [](int side, int eighths) {
        return (static_cast<std::int64_t>(side) * eighths + 7) / 8;
    };
    // Tried from the smallest: width 4000 needing 600 fails at 1/8 (500) and passes at 2/8 (1000).
    for (int eighths = 1; eighths < 8; ++eighths) {
        if (scaled(picture.width, eighths) >= needed.width &&
            scaled(picture.height, eighths) >= needed.height) {
            return eighths;
        }
    }
    return 8;
}

} // namespace kelmora::convert
