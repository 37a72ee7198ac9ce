// SPDX-License-Identifier: MIT
// BMP: 24 bits per pixel only, with a core header or one of 40 bytes or more, either row order.
#include "base/byte_cursor.h"
#include "convert/readers/bmp_rows.h"
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"
#include "imaging/dib.h"

#include <vector>

namespace kelmora::convert {

using imaging::dib::kFileHeaderSize;

// Refusals other than the caps leave the file to the readers after this one, as a BMP of a kind
// not read here may still be read as something else.
Accepted acceptBmp(SourceFile& source) {
    std::uint8_t fileHeader[kFileHeaderSize];
    if (!readAt(source.file, 0, fileHeader)) {
        return imaging::notThisFormat("shorter than a BMP file header");
    }
    base::ByteCursor head(fileHeader);
    const std::uint8_t b = head.u8();
    const std::uint8_t m = head.u8();
    if (b != 'B' || (m != 'M' && m != 'A')) {
        return imaging::notThisFormat("no BM signature");
    }
    head.skip(8);
    const std::uint32_t pixelOffset = head.u32le();
    if (pixelOffset < kFileHeaderSize + 4 || pixelOffset > source.size) {
        return imaging::signatureOnly("BMP pixel offset outside the file");
    }
    // The header bytes from 14 up to the pixel offset must all be there.
    std::vector<std::uint8_t> header(pixelOffset - kFileHeaderSize);
    if (!readAt(source.file, kFileHeaderSize, header)) {
        return imaging::signatureOnly("BMP header cut short");
    }
    base::ByteCursor info(header);
    const imaging::Outcome<imaging::dib::InfoHeader> dib = imaging::dib::readInfoHeader(info);
    if (!dib || dib->bitsPerPixel != 24 ||
        (dib->compression != imaging::dib::kUncompressed &&
         dib->compression != imaging::dib::kBitfields)) {
        return imaging::notThisFormat("BMP other than uncompressed 24 bits");
    }
    const auto stride = imaging::dib::rowStride(static_cast<std::size_t>(dib->width), 24);
    if (!imaging::dimensionsAllowed(dib->width, dib->height) || !stride) {
        return imaging::overCaps("BMP" KELMORA_OVER_THE_CAPS);
    }
    // Uncompressed rows: the file holds every one of them, or it claims more than it holds.
    const auto pixelBytes = imaging::checkedMul(*stride, static_cast<std::size_t>(dib->height));
    if (!pixelBytes || *pixelBytes > source.size - pixelOffset) {
        return imaging::failed("BMP too short for the picture it claims");
    }
    auto bmp = std::make_unique<BmpRows>(source, pixelOffset, *stride, dib->topDown);
    bmp->width = static_cast<int>(dib->width);
    bmp->height = static_cast<int>(dib->height);
    bmp->form = PixelForm::ColourBgr;
    return std::unique_ptr<RowSource>(std::move(bmp));
}

} // namespace kelmora::convert
