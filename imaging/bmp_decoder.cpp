// SPDX-License-Identifier: MIT
// Windows bitmaps for canvases: uncompressed 1, 4, 8 bits with a colour table, 24 and 32 bits,
// behind a 40-byte (or larger) information header.
#include "imaging/canvas_decoders.h"
#include "imaging/checked_size.h"
#include "imaging/dib.h"
#include "imaging/format_signatures.h"

namespace kelmora::imaging {

Outcome<Picture> decodeBmp(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    if (!hasBmpSignature(bytes)) {
        return notThisFormat("no BM signature");
    }
    base::ByteCursor file(bytes);
    file.skip(10); // signature, file size, reserved words
    const std::uint32_t pixelOffset = file.u32le();
    const Outcome<dib::InfoHeader> header = dib::readInfoHeader(file);
    if (!header) {
        return header.refusal();
    }
    if (const char* fault = dib::canvasHeaderFault(*header)) {
        return failed(fault);
    }
    file.seek(dib::kFileHeaderSize + std::size_t{header->size});
    const Outcome<dib::ColourTable> table = dib::readColourTable(file, *header);
    if (!table) {
        return table.refusal();
    }
    // The data must hold every row before any storage is taken for the picture, so that a few
    // bytes claiming a huge picture cost nothing.
    const auto stride =
        dib::rowStride(static_cast<std::size_t>(header->width), header->bitsPerPixel);
    const auto pixelBytes =
        stride ? checkedMul(*stride, static_cast<std::size_t>(header->height)) : std::nullopt;
    if (!pixelBytes || pixelOffset > bytes.size() || bytes.size() - pixelOffset < *pixelBytes) {
        return failed("BMP rows run past the end of the data");
    }
    return dib::decodeRows(bytes.subspan(pixelOffset, *pixelBytes), *stride, *header, *table,
                           request);
}

} // namespace kelmora::imaging
