// Decoders for canvas background pictures. Each gives nothing for bytes that are not a picture
// of its format; decodeCanvasPicture recognises the format by the first six bytes.
#pragma once

#include "imaging/picture.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kelmora::imaging {

std::optional<Picture> decodeCanvasPicture(std::span<const std::uint8_t> bytes,
                                           const DecodeRequest& request = {});

std::optional<Picture> decodeBmp(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
std::optional<Picture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                  const DecodeRequest& request);
std::optional<Picture> decodeIcon(std::span<const std::uint8_t> bytes,
                                  const DecodeRequest& request);
std::optional<Picture> decodeGif(std::span<const std::uint8_t> bytes, const DecodeRequest& request);
std::optional<Picture> decodePcx(std::span<const std::uint8_t> bytes, const DecodeRequest& request);

} // namespace kelmora::imaging
