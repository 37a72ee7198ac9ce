#include "imaging/canvas_decoders.h"

#include <algorithm>

namespace kelmora::imaging {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

std::optional<Picture> decodeCanvasPicture(std::span<const std::uint8_t> bytes,
                                           const DecodeRequest& request) {
    if (bytes.size() < 6) {
        return std::nullopt;
    }
    if (startsWith(bytes, {'B', 'M'})) {
        return decodeBmp(bytes, request);
    }
    if (startsWith(bytes, {0xFF, 0xD8})) {
        return decodeJpeg(bytes, request);
    }
    const bool hasImages = bytes[4] != 0 || bytes[5] != 0;
    if ((startsWith(bytes, {0, 0, 1, 0}) || startsWith(bytes, {0, 0, 2, 0})) && hasImages) {
        return decodeIcon(bytes, request);
    }
    if (startsWith(bytes, {'G', 'I', 'F', '8'}) && (bytes[4] == '7' || bytes[4] == '9') &&
        bytes[5] == 'a') {
        return decodeGif(bytes, request);
    }
    if (bytes[0] == 0x0A && bytes[1] <= 5 && bytes[2] == 0x01 && bytes[3] == 0x08) {
        return decodePcx(bytes, request);
    }
    if (startsWith(bytes, {0x0A, 0x03, 0x01, 0x01})) {
        return decodePcx(bytes, request);
    }
    return std::nullopt;
}

} // namespace kelmora::imaging
