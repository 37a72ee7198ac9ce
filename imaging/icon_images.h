// SPDX-License-Identifier: MIT
// Every image of an icon file, for a window's icon, which offers each size it has.
#pragma once

#include "imaging/picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kelmora::imaging {

// The entries in the file's order, each through its transparency as canvases decode it; entries
// that cannot be decoded (PNG entries among them) are left out.
std::vector<Picture> decodeIconImages(std::span<const std::uint8_t> bytes);

} // namespace kelmora::imaging
