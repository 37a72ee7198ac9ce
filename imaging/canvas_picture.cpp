// SPDX-License-Identifier: MIT
#include "imaging/canvas_decoders.h"

#include <algorithm>
#include <initializer_list>

namespace kelmora::imaging {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Each test sees at least six bytes.
bool isBmp(Bytes bytes) {
    return startsWith(bytes, {'B', 'M'});
}
bool isJpeg(Bytes bytes) {
    return startsWith(bytes, {0xFF, 0xD8});
}
bool isIconOrCursor(Bytes bytes) {
    const bool hasImages = bytes[4] != 0 || bytes[5] != 0;
    return (startsWith(bytes, {0, 0, 1, 0}) || startsWith(bytes, {0, 0, 2, 0})) && hasImages;
}
bool isGif(Bytes bytes) {
    return startsWith(bytes, {'G', 'I', 'F', '8'}) && (bytes[4] == '7' || bytes[4] == '9') &&
           bytes[5] == 'a';
}
bool isPcx(Bytes bytes) {
    const bool eightBitOnePlane =
        bytes[0] == 0x0A && bytes[1] <= 5 && bytes[2] == 0x01 && bytes[3] == 0x08;
    return eightBitOnePlane || startsWith(bytes, {0x0A, 0x03, 0x01, 0x01});
}

struct CanvasFormat {
    bool (*sniff)(Bytes bytes);
    Outcome<Picture> (*decode)(Bytes bytes, const DecodeRequest& request);
};

constexpr CanvasFormat kFormats[] = {
    {&isBmp, &decodeBmp}, {&isJpeg, &decodeJpeg}, {&isIconOrCursor, &decodeIcon},
    {&isGif, &decodeGif}, {&isPcx, &decodePcx},
};

} // namespace

Outcome<Picture> decodeCanvasPicture(Bytes bytes, const DecodeRequest& request) {
    if (bytes.size() < 6) {
        return notThisFormat("fewer than six bytes");
    }
    for (const CanvasFormat& format : kFormats) {
        if (format.sniff(bytes)) {
            return format.decode(bytes, request);
        }
    }
    return notThisFormat("not a canvas picture format");
}

} // namespace kelmora::imaging
