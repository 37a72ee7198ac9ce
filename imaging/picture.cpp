// SPDX-License-Identifier: MIT
#include "imaging/picture.h"

#include "imaging/checked_size.h"

#include <algorithm>

namespace kelmora::imaging {

// A limit of 0 leaves that side whole. For example, 1000 x 800 with maxWidth 300 gives 300 x 800.
PictureExtent neededExtent(int naturalWidth, int naturalHeight, const DecodeRequest& request) {
    return {request.maxWidth > 0 ? std::min(naturalWidth, request.maxWidth) : naturalWidth,
            request.maxHeight > 0 ? std::min(naturalHeight, request.maxHeight) : naturalHeight};
}

std::optional<Picture> allocatePicture(std::int64_t naturalWidth, std::int64_t naturalHeight,
                                       const DecodeRequest& request, int step) {
    // Checked before the narrowing casts to int.
    if (!dimensionsAllowed(naturalWidth, naturalHeight)) {
        return std::nullopt;
    }
    Picture picture;
    picture.naturalWidth = static_cast<int>(naturalWidth);
    picture.naturalHeight = static_cast<int>(naturalHeight);
    const PictureExtent extent = neededExtent(picture.naturalWidth, picture.naturalHeight, request);
    // Rounds up so the last partial step is kept. For example, an extent of 10 with step 4 gives 3
    // pixels (0, 4 and 8).
    picture.width = (extent.width + step - 1) / step;
    picture.height = (extent.height + step - 1) / step;
    // Starts opaque black, so pixels a decoder never writes show as black.
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0xFF000000u);
    return picture;
}

} // namespace kelmora::imaging
