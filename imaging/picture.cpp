#include "imaging/picture.h"

#include "imaging/checked_size.h"

#include <algorithm>

namespace kelmora::imaging {

std::optional<Picture> allocatePicture(std::int64_t naturalWidth, std::int64_t naturalHeight,
                                       const DecodeRequest& request) {
    if (!dimensionsAllowed(naturalWidth, naturalHeight)) {
        return std::nullopt;
    }
    Picture picture;
    picture.naturalWidth = static_cast<int>(naturalWidth);
    picture.naturalHeight = static_cast<int>(naturalHeight);
    picture.width = request.maxWidth > 0 ? std::min(picture.naturalWidth, request.maxWidth)
                                         : picture.naturalWidth;
    picture.height = request.maxHeight > 0 ? std::min(picture.naturalHeight, request.maxHeight)
                                           : picture.naturalHeight;
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0xFF000000u);
    return picture;
}

} // namespace kelmora::imaging
