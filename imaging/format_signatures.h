// SPDX-License-Identifier: MIT
// Each picture format's signature, told from a file's first bytes: one answer per format, for the
// canvas decoders and the converter's readers alike. Each answers from the bytes it is given,
// however few; where they end before the signature does, the answer is no.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelmora::imaging {

using FirstBytes = std::span<const std::uint8_t>;

// A Photo CD image pack's signature, and where it lies.
inline constexpr std::size_t kPhotoCdSignatureAt = 2048;
inline constexpr char kPhotoCdSignature[] = "PCD_IPI";

// A JPEG's start-of-image marker.
bool hasJpegSignature(FirstBytes bytes);
// A Windows bitmap's "BM".
bool hasBmpSignature(FirstBytes bytes);
// An OS/2 bitmap array's "BA".
bool hasBitmapArraySignature(FirstBytes bytes);
// An icon or cursor directory (reserved 0, type 1 or 2) that lists at least one image.
bool hasIconOrCursorSignature(FirstBytes bytes);
// "GIF87a" or "GIF89a", the format's two versions.
bool hasGifSignature(FirstBytes bytes);
// ZSoft's manufacturer byte, 0x0A: the one byte that every PCX header fixes.
bool hasPcxSignature(FirstBytes bytes);
// PNG's eight bytes.
bool hasPngSignature(FirstBytes bytes);
// A TIFF header: classic or BigTIFF, in either byte order.
bool hasTiffSignature(FirstBytes bytes);
// A RIFF container of the WEBP form.
bool hasWebpSignature(FirstBytes bytes);
// An ISO base media file type box ("ftyp"), which HEIF and AVIF files open with; its brands say
// which kind of file it is.
bool hasFileTypeBox(FirstBytes bytes);
// "PCD_IPI" at byte 2048.
bool hasPhotoCdSignature(FirstBytes bytes);

} // namespace kelmora::imaging
