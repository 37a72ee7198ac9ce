// SPDX-License-Identifier: MIT
// The signatures of the formats that canvases show, told from a file's first bytes: one answer per
// format, for the canvas decoders and the converter's readers alike (the converter's other formats
// have theirs in their readers' files). Each answers from the bytes it is given, however few; where
// they end before the signature does, the answer is no.
#pragma once

#include <cstdint>
#include <span>

namespace kelmora::imaging {

using FirstBytes = std::span<const std::uint8_t>;

// A JPEG's start-of-image marker.
bool hasJpegSignature(FirstBytes bytes);
// A Windows bitmap's "BM".
bool hasBmpSignature(FirstBytes bytes);
// An icon or cursor directory (reserved 0, type 1 or 2) that lists at least one image.
bool hasIconOrCursorSignature(FirstBytes bytes);
// "GIF87a" or "GIF89a", the format's two versions.
bool hasGifSignature(FirstBytes bytes);
// ZSoft's manufacturer byte, 0x0A: the one byte that every PCX header fixes.
bool hasPcxSignature(FirstBytes bytes);

} // namespace kelmora::imaging
