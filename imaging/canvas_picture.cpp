// SPDX-License-Identifier: MIT
#include "imaging/canvas_decoders.h"
#include "imaging/format_signatures.h"

namespace kelmora::imaging {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Pairs a format's signature test with the decoder that is run once that test accepts the bytes.
struct CanvasFormat {
    bool (*sniff)(Bytes bytes);
    Outcome<Picture> (*decode)(Bytes bytes, const DecodeRequest& request);
};

// The first entry whose test accepts the bytes decodes them. PCX's test looks at a single byte, so
// placed last it only takes data that none of the others claimed.
constexpr CanvasFormat kFormats[] = {
    {&hasBmpSignature, &decodeBmp},           {&hasJpegSignature, &decodeJpeg},
    {&hasIconOrCursorSignature, &decodeIcon}, {&hasGifSignature, &decodeGif},
    {&hasPcxSignature, &decodePcx},
};

} // namespace

Outcome<Picture> decodeCanvasPicture(Bytes bytes, const DecodeRequest& request) {
    if (bytes.size() < 6) {
        return notThisFormat("fewer than six bytes");
    }
    for (const CanvasFormat& format : kFormats) {
        if (format.sniff(bytes)) {
            // The decoder's outcome is returned as it is, refusal included, so no later format is
            // tried.
            return format.decode(bytes, request);
        }
    }
    return notThisFormat("not a canvas picture format");
}

} // namespace kelmora::imaging
