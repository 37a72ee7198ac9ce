// SPDX-License-Identifier: MIT
// BMP: 24 bits per pixel, with a core header or one of 40 bytes or more, either row order; for
// the command line also 8 bits with a palette and 32 bits, the kinds cjpeg reads beside the 24-bit
// one, with its results. Every other kind is named, so that the user learns which.
#include "base/byte_cursor.h"
#include "convert/readers/bmp_rows.h"
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"
#include "imaging/dib.h"

#include <algorithm>
#include <vector>

namespace kelmora::convert {
namespace {

namespace dib = imaging::dib;

// A V5 header (124 bytes), its masks and a full colour table fit in this; the rest of a longer
// gap before the pixels is never read, so a hostile pixel offset costs nothing.
constexpr std::uint64_t kMostHeaderBytes = 4096;

// The name of a kind no BMP reader reads, or nullptr for 8, 24 and 32 bits, uncompressed or with
// masks.
const char* kindNotRead(const dib::InfoHeader& header) {
    switch (header.compression) {
    case dib::kUncompressed:
    case dib::kBitfields:
        break;
    case dib::kRle8:
    case dib::kRle4:
        return "BMP compressed with RLE";
    case 4:
        return "BMP holding a JPEG";
    case 5:
        return "BMP holding a PNG";
    default:
        return "BMP of an unknown compression";
    }
    switch (header.bitsPerPixel) {
    case 8:
        return header.compression == dib::kUncompressed ? nullptr : "BMP of 8 bits with bit masks";
    case 24:
    case 32:
        return nullptr;
    case 1:
        return "BMP of 1 bit";
    case 4:
        return "BMP of 4 bits";
    case 16:
        return "BMP of 16 bits";
    default:
        return "BMP of a depth other than 1, 4, 8, 16, 24 or 32 bits";
    }
}

// Masks of 8-bit blue, green and red where the stored bytes lie, with or without alpha above.
enum class MaskKind { Other, Colour, ColourAndAlpha };

MaskKind maskKind(const dib::Masks& masks) {
    if (masks.red != 0x00FF0000 || masks.green != 0x0000FF00 || masks.blue != 0x000000FF) {
        return MaskKind::Other;
    }
    if (masks.alpha == 0) {
        return MaskKind::Colour;
    }
    return masks.alpha == 0xFF000000 ? MaskKind::ColourAndAlpha : MaskKind::Other;
}

// cjpeg writes a bitmap as grey when every entry of its colour table is grey.
bool onlyGreys(const dib::InfoHeader& header, const dib::ColourTable& table) {
    const std::size_t count =
        header.coloursUsed == 0 || header.coloursUsed > 256 ? 256 : header.coloursUsed;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t colour = table.at(i);
        const std::uint32_t blue = colour & 0xFF;
        if ((colour >> 8 & 0xFF) != blue || (colour >> 16 & 0xFF) != blue) {
            return false;
        }
    }
    return true;
}

// The pixel offset of a file that starts as `signature` says, from its file header.
imaging::Outcome<std::uint32_t> pixelOffsetOf(const SourceFile& source,
                                              bool (*signature)(imaging::FirstBytes)) {
    if (source.first().size() < dib::kFileHeaderSize) {
        return imaging::notThisFormat("shorter than a BMP file header");
    }
    if (!signature(source.first())) {
        return imaging::notThisFormat("no BM signature");
    }
    base::ByteCursor head(source.first().first(dib::kFileHeaderSize));
    head.skip(10);
    const std::uint32_t pixelOffset = head.u32le();
    if (pixelOffset < dib::kFileHeaderSize + 4 || pixelOffset > source.size) {
        return imaging::signatureOnly("BMP pixel offset outside the file");
    }
    return pixelOffset;
}

} // namespace

bool hasBmpOrBitmapArraySignature(imaging::FirstBytes bytes) {
    return imaging::hasBmpSignature(bytes) ||
           (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'A');
}

// Refusals other than the caps leave the file to the readers after this one, as a BMP of a kind
// not read here may still be read as something else.
Accepted acceptBmp(SourceFile& source) {
    const imaging::Outcome<std::uint32_t> pixelOffset =
        pixelOffsetOf(source, &hasBmpOrBitmapArraySignature);
    if (!pixelOffset) {
        return pixelOffset.refusal();
    }
    // The header bytes from 14 up to the pixel offset must all be there.
    std::vector<std::uint8_t> header(*pixelOffset - dib::kFileHeaderSize);
    if (!readAt(source.file, dib::kFileHeaderSize, header)) {
        return imaging::signatureOnly("BMP header cut short");
    }
    base::ByteCursor info(header);
    const imaging::Outcome<dib::InfoHeader> stored = dib::readInfoHeader(info);
    if (!stored || stored->bitsPerPixel != 24 ||
        (stored->compression != dib::kUncompressed && stored->compression != dib::kBitfields)) {
        return imaging::notThisFormat("BMP other than uncompressed 24 bits");
    }
    const auto stride = dib::rowStride(static_cast<std::size_t>(stored->width), 24);
    if (!imaging::dimensionsAllowed(stored->width, stored->height) || !stride) {
        return imaging::overCaps("BMP" KELMORA_OVER_THE_CAPS);
    }
    // Uncompressed rows: the file holds every one of them, or it claims more than it holds.
    const auto pixelBytes = imaging::checkedMul(*stride, static_cast<std::size_t>(stored->height));
    if (!pixelBytes || *pixelBytes > source.size - *pixelOffset) {
        return imaging::failed("BMP too short for the picture it claims");
    }
    auto bmp = std::make_unique<BmpRows>(source, *pixelOffset, *stride, stored->topDown);
    bmp->width = static_cast<int>(stored->width);
    bmp->height = static_cast<int>(stored->height);
    bmp->form = PixelForm::ColourBgr;
    return std::unique_ptr<RowSource>(std::move(bmp));
}

Accepted acceptBmpOfOtherDepths(SourceFile& source) {
    const imaging::Outcome<std::uint32_t> pixelOffset =
        pixelOffsetOf(source, &imaging::hasBmpSignature);
    if (!pixelOffset) {
        return pixelOffset.refusal();
    }
    std::vector<std::uint8_t> header(
        std::min<std::uint64_t>(*pixelOffset - dib::kFileHeaderSize, kMostHeaderBytes));
    if (!readAt(source.file, dib::kFileHeaderSize, header)) {
        return imaging::signatureOnly("BMP header cut short");
    }
    base::ByteCursor info(header);
    const imaging::Outcome<dib::InfoHeader> stored = dib::readInfoHeader(info);
    if (!stored) {
        return imaging::signatureOnly("BMP header unreadable");
    }
    if (const char* kind = kindNotRead(*stored)) {
        return imaging::unsupportedKind(kind);
    }
    if (stored->bitsPerPixel == 24) {
        return imaging::notThisFormat("BMP of 24 bits, which acceptBmp reads");
    }
    const auto stride =
        dib::rowStride(static_cast<std::size_t>(stored->width), stored->bitsPerPixel);
    if (!imaging::dimensionsAllowed(stored->width, stored->height) || !stride) {
        return imaging::overCaps("BMP" KELMORA_OVER_THE_CAPS);
    }
    const auto pixelBytes = imaging::checkedMul(*stride, static_cast<std::size_t>(stored->height));
    if (!pixelBytes || *pixelBytes > source.size - *pixelOffset) {
        return imaging::failed("BMP too short for the picture it claims");
    }
    std::unique_ptr<RowSource> bmp;
    if (stored->bitsPerPixel == 8) {
        // The colour table follows the whole header, whatever its size.
        info.seek(stored->size);
        const imaging::Outcome<dib::ColourTable> table = dib::readColourTable(info, *stored);
        if (!table) {
            return imaging::failed("BMP colour table cut short");
        }
        bmp = std::make_unique<BmpRows>(source, *pixelOffset, *stride, stored->topDown);
        bmp->form = PixelForm::Indexed;
        // The encoder's grey of a grey entry is that entry's level: (306 + 601 + 117) / 1024.
        bmp->oneComponent = onlyGreys(*stored, *table);
        bmp->width = static_cast<int>(stored->width);
        bmp->height = static_cast<int>(stored->height);
        for (std::size_t i = 0; i < bmp->palette.size(); ++i) {
            const std::uint32_t colour = table->at(i);
            const auto red = static_cast<std::uint8_t>(colour >> 16);
            // A grey table's level is its red, in entries past the colours used as well.
            bmp->palette[i] = bmp->oneComponent
                                  ? PaletteEntry{red, red, red}
                                  : PaletteEntry{red, static_cast<std::uint8_t>(colour >> 8),
                                                 static_cast<std::uint8_t>(colour)};
        }
        return bmp;
    }
    bmp = std::make_unique<BmpRows>(source, *pixelOffset, *stride, stored->topDown);
    bmp->width = static_cast<int>(stored->width);
    bmp->height = static_cast<int>(stored->height);
    bmp->form = PixelForm::ColourBgrx;
    if (stored->compression == dib::kBitfields) {
        const imaging::Outcome<dib::Masks> masks = dib::readMasks(info, *stored);
        if (!masks) {
            return imaging::failed("BMP bit masks cut short");
        }
        const MaskKind kind = maskKind(*masks);
        if (kind == MaskKind::Other) {
            return imaging::unsupportedKind("BMP of bit masks other than 8 bits of each colour");
        }
        if (kind == MaskKind::ColourAndAlpha && source.request.alpha) {
            bmp->form = PixelForm::ColourBgra;
        }
    }
    return bmp;
}

} // namespace kelmora::convert
