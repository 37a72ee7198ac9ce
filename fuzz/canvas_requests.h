// SPDX-License-Identifier: MIT
// The requests under which canvases decode pictures, as the fuzz targets and the replay of their
// findings use them: the top-left corner of a large canvas and of the inner canvas, and shrunk to
// fit the outer one. (A whole decode is bounded only by the caps, 2^28 pixels, and would spend a
// fuzzing run on allocation.)
#pragma once

#include "imaging/picture.h"

#include <array>

namespace kelmora::fuzz {

inline constexpr std::array<imaging::DecodeRequest, 3> kCanvasRequests{{
    {.maxWidth = 4096, .maxHeight = 4096},
    {.maxWidth = 129, .maxHeight = 208},
    {.fitWidth = 140, .fitHeight = 224},
}};

} // namespace kelmora::fuzz
