// SPDX-License-Identifier: MIT
// Windows icons and cursors for canvases: one entry, decoded through its transparency mask. A
// window's icon takes every entry.
#include "base/byte_cursor.h"
#include "imaging/canvas_decoders.h"
#include "imaging/checked_size.h"
#include "imaging/dib.h"
#include "imaging/icon_images.h"

#include <algorithm>

namespace kelmora::imaging {
namespace {

// Holds only the directory fields used to choose and locate an entry's image.
struct IconEntry {
    std::uint8_t width = 0;
    std::uint8_t colourCount = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// One entry of the directory; nothing when the directory is cut short.
std::optional<IconEntry> readEntry(base::ByteCursor& cursor) {
    IconEntry entry;
    entry.width = cursor.u8();
    cursor.u8(); // height
    entry.colourCount = cursor.u8();
    // With the three single bytes before and the two 32-bit fields after, each directory entry
    // takes 16 bytes.
    cursor.skip(5); // reserved, planes or hot spot x, bit count or hot spot y
    entry.size = cursor.u32le();
    entry.offset = cursor.u32le();
    return cursor.ok() ? std::optional(entry) : std::nullopt;
}

// The first entry 32 pixels wide with a colour-count byte of 16 or more, else the last entry.
std::optional<IconEntry> chooseEntry(base::ByteCursor& cursor, std::uint16_t count) {
    // readDirectory refuses a count of 0, so at least one entry is read. With entries 16×16, 32
    // wide with colour byte 0, and 48 wide, none qualifies and the 48-wide entry, the last, is
    // chosen.
    IconEntry chosen;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::optional<IconEntry> entry = readEntry(cursor);
        if (!entry) {
            return std::nullopt;
        }
        chosen = *entry;
        if (entry->width == 32 && entry->colourCount >= 16) {
            break;
        }
    }
    return chosen;
}

// A 32-bit entry with any alpha uses it; any other entry takes its AND mask, where a set bit is
// transparent.
void applyTransparency(Picture& picture, std::span<const std::uint8_t> colours,
                       std::size_t colourStride, std::span<const std::uint8_t> mask,
                       std::size_t maskStride, std::int64_t rows, std::uint16_t bitsPerPixel) {
    bool anyAlpha = false;
    if (bitsPerPixel == 32) {
        // Every fourth byte from index 3 is a pixel's alpha; 32-bit rows need no padding, so these
        // are all pixel bytes.
        for (std::size_t i = 3; i < colours.size(); i += 4) {
            anyAlpha = anyAlpha || colours[i] != 0;
        }
    }
    // With neither alpha nor a mask, the pixels stay as decodeRows left them, fully opaque.
    if (!anyAlpha && mask.empty()) {
        return;
    }
    for (int y = 0; y < picture.height; ++y) {
        // Icon bitmaps are stored bottom row first, as topDown entries are refused earlier.
        const auto storedRow = static_cast<std::size_t>(rows - 1 - y);
        const std::uint8_t* in = colours.data() + storedRow * colourStride;
        const std::uint8_t* maskRow = mask.empty() ? nullptr : mask.data() + storedRow * maskStride;
        std::uint32_t* out = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            if (anyAlpha) {
                // Keeps the colour and replaces only the top byte with the stored alpha.
                out[x] = (out[x] & 0x00FFFFFFu) | std::uint32_t{in[4 * x + 3]} << 24;
            } else if ((maskRow[x / 8] >> (7 - x % 8) & 1) != 0) {
                // A transparent pixel is zeroed in all four channels.
                out[x] = 0;
            }
        }
    }
}

// An entry's bitmap: a DIB whose height counts its colour rows and then as many mask rows.
Outcome<Picture> decodeIconBitmap(std::span<const std::uint8_t> entry,
                                  const DecodeRequest& request) {
    base::ByteCursor cursor(entry);
    const Outcome<dib::InfoHeader> header = dib::readInfoHeader(cursor);
    if (!header) {
        return header.refusal();
    }
    if (const char* fault = dib::canvasHeaderFault(*header)) {
        return failed(fault);
    }
    // The stored height counts the colour rows and then the mask rows, so it must be at least 2
    // and bottom-up.
    if (header->topDown || header->height < 2) {
        return failed("icon entry height is not a doubled height");
    }
    dib::InfoHeader colour = *header;
    // A stored height of 64 gives 32 colour rows and 32 mask rows; an odd 65 also gives 32.
    colour.height = header->height / 2;
    // readInfoHeader stops after 40 bytes, so seeking to the full header size puts the colour
    // table right after a larger header.
    cursor.seek(header->size);
    const Outcome<dib::ColourTable> table = dib::readColourTable(cursor, colour);
    if (!table) {
        return table.refusal();
    }
    // The entry must hold its rows before any storage is taken for the picture.
    const auto rows = static_cast<std::size_t>(colour.height);
    // A 32-wide, 4-bit entry has colour rows of 16 bytes and mask rows of 4.
    const auto colourStride =
        dib::rowStride(static_cast<std::size_t>(colour.width), colour.bitsPerPixel);
    const auto maskStride = dib::rowStride(static_cast<std::size_t>(colour.width), 1);
    const auto colourBytes = colourStride ? checkedMul(*colourStride, rows) : std::nullopt;
    const auto maskBytes = maskStride ? checkedMul(*maskStride, rows) : std::nullopt;
    if (!colourBytes || !maskBytes) {
        return failed("icon entry larger than the picture caps");
    }
    const std::span<const std::uint8_t> colours = cursor.take(*colourBytes);
    const std::span<const std::uint8_t> mask = cursor.take(*maskBytes);
    // An empty span from take is treated as rows missing from the data. A 32-bit entry may lack
    // its mask and rely on alpha alone.
    if (colours.empty() || (mask.empty() && colour.bitsPerPixel != 32)) {
        return failed("icon entry rows run past the end of the data");
    }
    // Decodes only the colour half, using the halved height.
    Outcome<Picture> picture = dib::decodeRows(colours, *colourStride, colour, *table, request);
    if (picture) {
        applyTransparency(*picture, colours, *colourStride, mask, *maskStride, colour.height,
                          colour.bitsPerPixel);
    }
    return picture;
}

// The directory's header: how many entries follow, or nothing when it is not an icon or cursor.
std::optional<std::uint16_t> readDirectory(base::ByteCursor& cursor) {
    // The six-byte directory header: reserved, type, then image count.
    const std::uint16_t reserved = cursor.u16le();
    const std::uint16_t type = cursor.u16le();
    const std::uint16_t count = cursor.u16le();
    if (!cursor.ok() || reserved != 0 || (type != 1 && type != 2) || count == 0) {
        return std::nullopt;
    }
    return count;
}

// The entry's bytes, where the data holds them.
Outcome<std::span<const std::uint8_t>> entryImage(std::span<const std::uint8_t> bytes,
                                                  const IconEntry& entry) {
    // Subtracts instead of adding offset and size, so the comparison cannot wrap.
    if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset) {
        return failed("icon entry lies past the end of the data");
    }
    return bytes.subspan(entry.offset, entry.size);
}

bool holdsPng(std::span<const std::uint8_t> image) {
    // The first four bytes of the PNG signature.
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    return image.size() >= 4 &&
           std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin());
}

Outcome<Picture> decodeEntry(std::span<const std::uint8_t> bytes, const IconEntry& entry,
                             const DecodeRequest& request) {
    const Outcome<std::span<const std::uint8_t>> image = entryImage(bytes, entry);
    if (!image) {
        return image.refusal();
    }
    // Canvases decode only bitmap entries; a PNG entry is refused.
    if (holdsPng(*image)) {
        return failed("icon entry holds a PNG");
    }
    return decodeIconBitmap(*image, request);
}

// The size and depth of an entry's bitmap, from its header; refused where it holds a PNG or its
// header is not one canvases decode.
struct EntryShape {
    std::int64_t pixels = 0;
    std::uint16_t bitsPerPixel = 0;
};

// Reads only the entry's header, so entries can be compared without decoding any pixels.
Outcome<EntryShape> shapeOf(std::span<const std::uint8_t> bytes, const IconEntry& entry) {
    const Outcome<std::span<const std::uint8_t>> image = entryImage(bytes, entry);
    if (!image) {
        return image.refusal();
    }
    if (holdsPng(*image)) {
        return unsupportedKind("ICO or CUR of PNG entries only");
    }
    base::ByteCursor cursor(*image);
    const Outcome<dib::InfoHeader> header = dib::readInfoHeader(cursor);
    if (!header) {
        return header.refusal();
    }
    if (const char* fault = dib::canvasHeaderFault(*header)) {
        return failed(fault);
    }
    // Below 2^31 and 2^30: the product fits.
    return EntryShape{header->width * (header->height / 2), header->bitsPerPixel};
}

} // namespace

// The largest end of any entry, never less than the whole data's size. With 1000 bytes and an
// entry at offset 900 of size 400, it is 1300, and the 64-bit sum cannot wrap.
std::optional<std::uint64_t> iconExtent(std::span<const std::uint8_t> bytes) {
    base::ByteCursor cursor(bytes);
    const std::optional<std::uint16_t> count = readDirectory(cursor);
    if (!count) {
        return std::nullopt;
    }
    std::uint64_t extent = cursor.size();
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::optional<IconEntry> entry = readEntry(cursor);
        if (!entry) {
            return std::nullopt;
        }
        extent = std::max(extent, std::uint64_t{entry->offset} + entry->size);
    }
    return extent;
}

Outcome<Picture> decodeLargestIconEntry(std::span<const std::uint8_t> bytes) {
    base::ByteCursor cursor(bytes);
    const std::optional<std::uint16_t> count = readDirectory(cursor);
    if (!count) {
        return notThisFormat("no icon or cursor directory");
    }
    std::optional<IconEntry> chosen;
    EntryShape largest;
    // Only returned if every entry is refused, and by then it holds the last entry's refusal;
    // count is never 0 here.
    Refusal lastRefusal = failed("icon directory cut short");
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::optional<IconEntry> entry = readEntry(cursor);
        if (!entry) {
            return failed("icon directory cut short");
        }
        const Outcome<EntryShape> shape = shapeOf(bytes, *entry);
        if (!shape) {
            lastRefusal = shape.refusal();
            continue;
        }
        // The most pixels wins, and a tie goes to the greater depth: 32×32 at 32 bits beats 32×32
        // at 8. A full tie keeps the earlier entry.
        if (!chosen || shape->pixels > largest.pixels ||
            (shape->pixels == largest.pixels && shape->bitsPerPixel > largest.bitsPerPixel)) {
            chosen = entry;
            largest = *shape;
        }
    }
    if (!chosen) {
        return lastRefusal;
    }
    // An empty request decodes the whole entry, with no shrinking.
    return decodeEntry(bytes, *chosen, {});
}

Outcome<Picture> decodeIcon(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    base::ByteCursor cursor(bytes);
    const std::optional<std::uint16_t> count = readDirectory(cursor);
    if (!count) {
        return notThisFormat("no icon or cursor directory");
    }
    // Only a short directory ends the choice; an entry that then fails to decode is not replaced
    // by another.
    const std::optional<IconEntry> entry = chooseEntry(cursor, *count);
    if (!entry) {
        return failed("icon directory cut short");
    }
    return decodeEntry(bytes, *entry, request);
}

std::vector<Picture> decodeIconImages(std::span<const std::uint8_t> bytes) {
    std::vector<Picture> images;
    base::ByteCursor cursor(bytes);
    const std::optional<std::uint16_t> count = readDirectory(cursor);
    // Without a directory, count is empty and the result is an empty vector.
    for (std::uint16_t i = 0; count && i < *count; ++i) {
        const std::optional<IconEntry> entry = readEntry(cursor);
        if (!entry) {
            break;
        }
        // Entries that fail to decode are skipped, so the vector can be shorter than the
        // directory.
        if (Outcome<Picture> picture = decodeEntry(bytes, *entry, {})) {
            images.push_back(std::move(*picture));
        }
    }
    return images;
}

} // namespace kelmora::imaging
