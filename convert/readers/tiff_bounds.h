// SPDX-License-Identifier: MIT
// Whether the bytes of a TIFF file could hold the picture its directory claims, before any
// storage is taken in proportion to the claim.
#pragma once

#include <cstdint>
#include <tiffio.h>

namespace kelmora::convert {

// The strips or tiles present in the file, decompressed at the most their compression can give,
// must cover the samples they claim. A file cut short fails only when it is far too short.
bool tiffDataCouldHold(TIFF* tiff, std::uint64_t fileSize);

} // namespace kelmora::convert
