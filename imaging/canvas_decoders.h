// SPDX-License-Identifier: MIT
// Decoders for canvas background pictures. decodeCanvasPicture picks the decoder by the first
// six bytes; each decoder refuses bytes that are not a picture of its format, with the reason.
#pragma once

#include "imaging/outcome.h"
#include "imaging/picture.h"

#include <cstdint>
#include <span>

namespace kelmora::imaging {

Outcome<Picture> decodeCanvasPicture(std::span<const std::uint8_t> bytes,
                                     const DecodeRequest& request = {});

Outcome<Picture> decodeBmp(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
Outcome<Picture> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
Outcome<Picture> decodeIcon(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
Outcome<Picture> decodeGif(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
Outcome<Picture> decodePcx(std::span<const std::uint8_t> bytes, const DecodeRequest& request);

} // namespace kelmora::imaging
