// SPDX-License-Identifier: MIT
// The size of a thumbnail: a picture scaled down to fit a box, keeping its shape.
#pragma once

#include "convert/readers/row_source.h"

namespace kelmora::convert {

// The largest size of the picture's shape inside the box, each side rounded to the nearest
// pixel and at least one; the picture's own size where it fits already (never larger).
PictureSize fitInside(PictureSize picture, PictureSize box);

// What a thumbnail of the picture for the box needs of a reduced decode: the box's fit either
// way round, since the turn in the metadata is known only later.
PictureSize neededForEitherTurn(PictureSize picture, PictureSize box);

// libjpeg's DCT scaling for a picture that must still cover `needed`: the smallest M of M/8
// (1 to 8) whose scaled size, rounded up as libjpeg rounds it, is at least `needed`.
int jpegScaleInEighths(PictureSize picture, PictureSize needed);

} // namespace kelmora::convert
