// SPDX-License-Identifier: MIT
// Where a canvas draws its picture in "centred and shrunk to fit" mode. Pure arithmetic, so the
// canvas and the JPEG decoder's scale choice agree to the pixel.
#pragma once

namespace kelmora::imaging {

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A w x h picture in a W x H area: centred, shrunk (never enlarged) to fit, halves truncated.
inline Placement shrinkToFit(int w, int h, int areaWidth, int areaHeight) {
    Placement place;
    int availableWidth = areaWidth;
    int availableHeight = areaHeight;
    if (w <= areaWidth) {
        place.x = (areaWidth - w) / 2;
        availableWidth = w;
    }
    if (h <= areaHeight) {
        place.y = (areaHeight - h) / 2;
        availableHeight = h;
    }
    place.width = w;
    place.height = h;
    if (w > availableWidth || h > availableHeight) {
        double ratio = static_cast<double>(availableWidth) / w;
        const double heightRatio = static_cast<double>(availableHeight) / h;
        if (heightRatio <= ratio) {
            ratio = heightRatio;
        }
        place.width = static_cast<int>(w * ratio);
        place.height = static_cast<int>(h * ratio);
        place.x += (availableWidth - place.width) / 2;
        place.y += (availableHeight - place.height) / 2;
    }
    return place;
}

} // namespace kelmora::imaging
