// SPDX-License-Identifier: MIT
// BMP: 24 bits per pixel, with a core header or one of 40 bytes or more, either row order; for
// the command line also 8 bits with a palette and 32 bits, the kinds cjpeg reads beside the 24-bit
// one, with its results, and 1, 4 and 16 bits and RLE, with ImageMagick's pixels. Every other kind
// is named, so that the user learns which.
#include "base/byte_cursor.h"
#include "convert/readers/bmp_rows.h"
#include "convert/readers/file_reader.h"
#include "convert/readers/reader_table.h"
#include "imaging/checked_size.h"
#include "imaging/dib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace kelmora::convert {
namespace {

namespace dib = imaging::dib;

// A V5 header (124 bytes), its masks and a full colour table fit in this; the rest of a longer
// gap before the pixels is never read, so a hostile pixel offset costs nothing.
constexpr std::uint64_t kMostHeaderBytes = 4096;

// The name of a kind no BMP reader reads, or nullptr for those read: 1, 4 and 8 bits
// uncompressed, 16, 24 and 32 bits uncompressed or with masks, and RLE at its own depth.
const char* kindNotRead(const dib::InfoHeader& header) {
    switch (header.compression) {
    case dib::kUncompressed:
    case dib::kBitfields:
        break;
    case dib::kRle8:
        return header.bitsPerPixel == 8 ? nullptr : "BMP compressed with RLE8 at other than 8 bits";
    case dib::kRle4:
        return header.bitsPerPixel == 4 ? nullptr : "BMP compressed with RLE4 at other than 4 bits";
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
    case 1:
        return header.compression == dib::kUncompressed ? nullptr : "BMP of 1 bit with bit masks";
    case 4:
        return header.compression == dib::kUncompressed ? nullptr : "BMP of 4 bits with bit masks";
    case 16:
    case 24:
    case 32:
        return nullptr;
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

// The palette of an indexed source: the colour table's entries, and black past its end.
void setPalette(RowSource& rows, const dib::ColourTable& table) {
    for (std::size_t i = 0; i < rows.palette.size(); ++i) {
        const std::uint32_t colour = table.at(i);
        rows.palette[i] = {static_cast<std::uint8_t>(colour >> 16),
                           static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour)};
    }
}

// One colour of a 16-bit pixel: where its mask lies and how many bits it holds (0: no mask).
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// The field of a mask of contiguous bits within the pixel's 16; nothing for any other.
std::optional<Field> fieldOf(std::uint32_t mask) {
    if (mask == 0) {
        return Field{};
    }
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    if (mask > 0xFFFF || (bits & (bits + 1)) != 0) {
        return std::nullopt;
    }
    return Field{mask, shift, std::popcount(bits)};
}

// A field scaled to 8 bits as ImageMagick scales it: its bits at the top, with the top bits
// repeated below them only for 5-bit fields and a 6-bit green, so that 4 bits of 15 give 240.
std::uint8_t scaled(std::uint32_t pixel, const Field& field, bool green) {
    if (field.bits == 0) {
        return 0;
    }
    const std::uint32_t top = ((pixel & field.mask) >> field.shift) << (8 - field.bits);
    const int repeatFrom = field.bits == 5 || (green && field.bits == 6) ? field.bits : 8;
    return static_cast<std::uint8_t>(top | top >> repeatFrom);
}

// Rows that are not given as stored: 1 or 4 bits of index, or 16 bits of masked colour, a stored
// row read at a time and unpacked.
class UnpackedRows final : public RowSource {
public:
    UnpackedRows(SourceFile file, std::uint64_t pixelOffset, std::size_t stride, bool topDown,
                 int bitsPerPixel, std::array<Field, 3> fields)
        : file_(file)
        , pixelOffset_(pixelOffset)
        , topDown_(topDown)
        , bitsPerPixel_(bitsPerPixel)
        , fields_(fields)
        , stored_(stride) {}

    bool readRow(std::span<std::uint8_t> row) override {
        const std::uint64_t storedRow =
            topDown_ ? next_ : static_cast<std::uint64_t>(height - 1 - next_);
        ++next_;
        const std::uint64_t at = pixelOffset_ + storedRow * stored_.size();
        if (at + stored_.size() > file_.size || !readAt(file_.file, at, stored_)) {
            return false;
        }
        const std::uint8_t* in = stored_.data();
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            switch (bitsPerPixel_) {
            case 1:
                row[x] = in[x / 8] >> (7 - x % 8) & 1;
                break;
            case 4:
                row[x] = x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
                break;
            default: {
                const std::uint32_t pixel = in[2 * x] | std::uint32_t{in[2 * x + 1]} << 8;
                row[3 * x] = scaled(pixel, fields_[0], false);
                row[3 * x + 1] = scaled(pixel, fields_[1], true);
                row[3 * x + 2] = scaled(pixel, fields_[2], false);
            }
            }
        }
        return true;
    }

    // Read by position, as BmpRows is.
    std::unique_ptr<RowSource> rowsFrom(int row) const override {
        if (::fileno(file_.file) < 0) {
            return nullptr;
        }
        auto rows = std::make_unique<UnpackedRows>(file_, pixelOffset_, stored_.size(), topDown_,
                                                   bitsPerPixel_, fields_);
        rows->width = width;
        rows->height = height;
        rows->form = form;
        rows->palette = palette;
        rows->next_ = row;
        return rows;
    }

private:
    SourceFile file_;
    std::uint64_t pixelOffset_;
    bool topDown_;
    int bitsPerPixel_;
    std::array<Field, 3> fields_;
    std::vector<std::uint8_t> stored_;
    int next_ = 0;
};

// The longest code of either RLE: an absolute run of 255 8-bit indices, its escape and its pad.
constexpr std::size_t kLongestRleCode = 2 + 255 + 1;
// The most pixels a byte of RLE covers where each row ends with its end of line, as encoders end
// them: two bytes for the widest row. A file that claims more (deltas over whole rows, an end of
// the bitmap long before the top) is refused before the picture's storage is taken, so that a
// few bytes cannot ask for hundreds of megabytes.
constexpr std::uint64_t kMostRlePixelsAByte = 65536 / 2;

// RLE4 or RLE8 decoded as ImageMagick decodes it: into one run of width x height indices, in the
// order stored, where a run goes on into the next row, an end of line moves to the start of the
// next and a delta moves on from where the last code left off, counting past the row's end.
// Decoding ends at the end of the bitmap or the top row's end of line; pixels no code reaches keep
// index 0. Every code reads at least two bytes, so damaged data ends with the file.
imaging::Outcome<std::unique_ptr<std::uint8_t[]>> decodeRle(const SourceFile& source,
                                                            std::uint64_t pixelOffset,
                                                            std::int64_t width, std::int64_t height,
                                                            bool rle4) {
    const std::int64_t total = width * height;
    const std::uint64_t codeBytes = source.size - pixelOffset;
    if ((static_cast<std::uint64_t>(total) + kMostRlePixelsAByte - 1) / kMostRlePixelsAByte >
        codeBytes) {
        return imaging::failed("BMP too short for the picture it claims");
    }
    // Zeroed only as far as the codes reach, so that a file cut short early costs what it
    // reached, not the whole picture: the pages past it are never touched.
    auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total));
    std::int64_t zeroed = 0;
    const auto reach = [&](std::int64_t end) {
        if (end > zeroed) {
            std::fill(indices.get() + zeroed, indices.get() + end, std::uint8_t{0});
            zeroed = end;
        }
    };
    BoundedFileReader reader(source.file, pixelOffset, source.size);
    std::int64_t at = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    constexpr imaging::Refusal kCutShort{imaging::Verdict::Failed, "BMP RLE data cut short"};
    constexpr imaging::Refusal kPastTheEnd{imaging::Verdict::Failed,
                                           "BMP RLE runs past the end of the picture"};
    while (y < height) {
        base::ByteCursor code(reader.buffered(kLongestRleCode));
        const std::uint8_t count = code.u8();
        const std::uint8_t value = code.u8();
        if (!code.ok()) {
            return kCutShort;
        }
        if (count > 0) {
            // A run: `count` pixels of one index, or of two alternating in RLE4.
            if (count > total - at) {
                return kPastTheEnd;
            }
            reach(at + count);
            for (int i = 0; i < count; ++i) {
                indices[static_cast<std::size_t>(at++)] =
                    !rle4 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
            }
            x += count;
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
            at = y * width;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta: right and up
            x += code.u8();
            y += code.u8();
            if (!code.ok()) {
                return kCutShort;
            }
            at = y * width + x;
            if (at > total) {
                return kPastTheEnd;
            }
        } else { // absolute: `value` indices as stored, padded to a whole number of words
            const std::size_t stored = rle4 ? (value + 1u) / 2 : value;
            const std::span<const std::uint8_t> run = code.take((stored + 1) / 2 * 2);
            if (!code.ok()) {
                return kCutShort;
            }
            if (value > total - at) {
                return kPastTheEnd;
            }
            reach(at + value);
            for (std::size_t i = 0; i < value; ++i) {
                indices[static_cast<std::size_t>(at++)] =
                    !rle4 ? run[i] : (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0x0F);
            }
            x += value;
        }
        reader.consume(code.size() - code.remaining());
    }
    reach(total);
    return indices;
}

// Decoded RLE indices, handed out a row at a time without a copy. The format has no top-down
// RLE, but ImageMagick takes a negative height as top-down here too, and so do we.
class RleRows final : public RowSource {
public:
    RleRows(std::unique_ptr<std::uint8_t[]> indices, bool topDown)
        : indices_(std::move(indices))
        , topDown_(topDown) {}

    bool readRow(std::span<std::uint8_t> row) override {
        const std::span<const std::uint8_t> next = nextRow(row);
        std::ranges::copy(next, row.begin());
        return !next.empty();
    }

    std::span<const std::uint8_t> nextRow(std::span<std::uint8_t>) override {
        if (next_ >= height) {
            return {};
        }
        const auto stride = static_cast<std::size_t>(width);
        const int stored = topDown_ ? next_ : height - 1 - next_;
        ++next_;
        return {indices_.get() + static_cast<std::size_t>(stored) * stride, stride};
    }

private:
    std::unique_ptr<std::uint8_t[]> indices_;
    bool topDown_;
    int next_ = 0;
};

// The three fields of a 16-bit bitmap: its masks, or 5 bits each without them.
imaging::Outcome<std::array<Field, 3>> fieldsOf16Bits(base::ByteCursor& info,
                                                      const dib::InfoHeader& header) {
    dib::Masks masks{0x7C00, 0x03E0, 0x001F, 0};
    if (header.compression == dib::kBitfields) {
        const imaging::Outcome<dib::Masks> stored = dib::readMasks(info, header);
        if (!stored) {
            return imaging::failed("BMP bit masks cut short");
        }
        masks = *stored;
    }
    std::array<Field, 3> fields;
    const std::array<std::uint32_t, 3> colours{masks.red, masks.green, masks.blue};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<Field> field = fieldOf(colours[i]);
        if (!field) {
            return imaging::failed("BMP bit masks not runs of bits within the pixel");
        }
        if (field->bits > 8) {
            return imaging::unsupportedKind("BMP of 16 bits with a colour mask wider than 8 bits");
        }
        fields[i] = *field;
    }
    return fields;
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
    const bool rle = stored->compression == dib::kRle8 || stored->compression == dib::kRle4;
    if (rle || stored->bitsPerPixel < 8) {
        // The colour table follows the whole header, whatever its size.
        info.seek(stored->size);
        const imaging::Outcome<dib::ColourTable> table = dib::readColourTable(info, *stored);
        if (!table) {
            return imaging::failed("BMP colour table cut short");
        }
        std::unique_ptr<RowSource> indexed;
        if (rle) {
            imaging::Outcome<std::unique_ptr<std::uint8_t[]>> indices =
                decodeRle(source, *pixelOffset, stored->width, stored->height,
                          stored->compression == dib::kRle4);
            if (!indices) {
                return indices.refusal();
            }
            indexed = std::make_unique<RleRows>(std::move(*indices), stored->topDown);
        } else {
            const auto pixelBytes =
                imaging::checkedMul(*stride, static_cast<std::size_t>(stored->height));
            if (!pixelBytes || *pixelBytes > source.size - *pixelOffset) {
                return imaging::failed("BMP too short for the picture it claims");
            }
            indexed = std::make_unique<UnpackedRows>(source, *pixelOffset, *stride, stored->topDown,
                                                     stored->bitsPerPixel, std::array<Field, 3>{});
        }
        indexed->width = static_cast<int>(stored->width);
        indexed->height = static_cast<int>(stored->height);
        indexed->form = PixelForm::Indexed;
        setPalette(*indexed, *table);
        return indexed;
    }
    const auto pixelBytes = imaging::checkedMul(*stride, static_cast<std::size_t>(stored->height));
    if (!pixelBytes || *pixelBytes > source.size - *pixelOffset) {
        return imaging::failed("BMP too short for the picture it claims");
    }
    if (stored->bitsPerPixel == 16) {
        const imaging::Outcome<std::array<Field, 3>> fields = fieldsOf16Bits(info, *stored);
        if (!fields) {
            return fields.refusal();
        }
        auto colour = std::make_unique<UnpackedRows>(source, *pixelOffset, *stride, stored->topDown,
                                                     16, *fields);
        colour->width = static_cast<int>(stored->width);
        colour->height = static_cast<int>(stored->height);
        colour->form = PixelForm::Colour;
        return std::unique_ptr<RowSource>(std::move(colour));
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
