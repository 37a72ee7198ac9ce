// SPDX-License-Identifier: MIT
// Every image of an icon file, for a window's icon, which offers each size it has.
#pragma once

#include "imaging/outcome.h"
#include "imaging/picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora::imaging {

// The entries in the file's order, each through its transparency as canvases decode it; entries
// that cannot be decoded (PNG entries among them) are left out.
std::vector<Picture> decodeIconImages(std::span<const std::uint8_t> bytes);

// How many of an icon or cursor file's first bytes hold its directory and every entry it lists,
// from `bytes`, which must hold the whole directory; nothing where they do not, or where it is
// not an icon or cursor directory. Lets a reader of a file read no more of it than that.
std::optional<std::uint64_t> iconExtent(std::span<const std::uint8_t> bytes);

// For the converter, which writes one picture: the entry with the most pixels, and of those the
// deepest, as its own header says (the directory holds 256 as 0, and a cursor's hot spot where
// an icon's depth is), decoded whole as canvases decode an entry. Entries that
// cannot be decoded, PNG entries among them, are passed over; where none is left, the reason of
// the last.
Outcome<Picture> decodeLargestIconEntry(std::span<const std::uint8_t> bytes);

} // namespace kelmora::imaging
