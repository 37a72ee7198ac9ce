// SPDX-License-Identifier: MIT
// Thumbnails: a picture scaled down by the mean of the source pixels each output pixel covers
// (a box filter over exact areas), rows in and rows out, so that memory stays a few rows.
#pragma once

#include "convert/readers/row_source.h"

#include <memory>

namespace kelmora::convert {

// The source scaled down to fit the box, keeping its shape: the box is taken turned where the
// source's EXIF orientation (5 to 8) turns the picture a quarter, so that the picture as
// shown fits. A source that fits already comes back as it is; nothing is ever scaled up.
std::unique_ptr<RowSource> scaledToFit(std::unique_ptr<RowSource> source, PictureSize box);

// The source scaled to `size`, no larger than the source either way. A palette's colours are
// averaged, not its indices: such a source gives colour rows (grey for a grey palette).
std::unique_ptr<RowSource> boxScaled(std::unique_ptr<RowSource> source, PictureSize size);

} // namespace kelmora::convert
