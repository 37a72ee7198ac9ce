// SPDX-License-Identifier: MIT
// Transparency laid over a plain colour, for a JPEG, which has none.
#pragma once

#include "convert/readers/row_source.h"

namespace kelmora::convert {

struct Background {
    std::uint8_t red = 255, green = 255, blue = 255;
};

// The source's pixels over `background`: a source with alpha gives rows without it, and a
// palette's entries are blended once. Other sources come back as they are.
std::unique_ptr<RowSource> flattenedOver(std::unique_ptr<RowSource> source, Background background);

} // namespace kelmora::convert
