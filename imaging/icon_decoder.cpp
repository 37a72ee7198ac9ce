// Windows icons and cursors for canvases: one entry, decoded through its transparency mask.
#include "imaging/byte_cursor.h"
#include "imaging/canvas_decoders.h"
#include "imaging/checked_size.h"

#include <array>

namespace kelmora::imaging {
namespace {

struct IconEntry {
    std::uint8_t width = 0;
    std::uint8_t colourCount = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// The first entry 32 pixels wide with a colour-count byte of 16 or more, else the last entry.
std::optional<IconEntry> chooseEntry(ByteCursor& cursor, std::uint16_t count) {
    IconEntry chosen;
    for (std::uint16_t i = 0; i < count; ++i) {
        IconEntry entry;
        entry.width = cursor.u8();
        cursor.u8(); // height
        entry.colourCount = cursor.u8();
        cursor.skip(5); // reserved, planes or hot spot x, bit count or hot spot y
        entry.size = cursor.u32le();
        entry.offset = cursor.u32le();
        if (!cursor.ok()) {
            return std::nullopt;
        }
        chosen = entry;
        if (entry.width == 32 && entry.colourCount >= 16) {
            break;
        }
    }
    return chosen;
}

std::optional<Picture> decodeIconBitmap(std::span<const std::uint8_t> dib,
                                        const DecodeRequest& request) {
    ByteCursor cursor(dib);
    const std::uint32_t headerSize = cursor.u32le();
    const std::int32_t width = cursor.s32le();
    const std::int32_t doubledHeight = cursor.s32le();
    cursor.u16le(); // planes
    const std::uint16_t bitsPerPixel = cursor.u16le();
    const std::uint32_t compression = cursor.u32le();
    cursor.skip(12);
    const std::uint32_t coloursUsed = cursor.u32le();
    if (!cursor.ok() || headerSize < 40 || compression != 0 || doubledHeight < 2) {
        return std::nullopt;
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32) {
        return std::nullopt;
    }
    const std::int32_t height = doubledHeight / 2; // colour rows, then as many mask rows

    std::array<std::uint32_t, 256> table{};
    std::size_t tableCount = 0;
    if (bitsPerPixel <= 8) {
        const std::size_t capacity = std::size_t{1} << bitsPerPixel;
        tableCount = coloursUsed == 0 || coloursUsed > capacity ? capacity : coloursUsed;
        cursor.seek(headerSize);
        for (std::size_t i = 0; i < tableCount; ++i) {
            const std::uint8_t b = cursor.u8();
            const std::uint8_t g = cursor.u8();
            const std::uint8_t r = cursor.u8();
            cursor.u8();
            table[i] = opaque(r, g, b);
        }
    } else {
        cursor.seek(headerSize);
    }
    // The entry must hold its rows before any storage is taken for the picture.
    if (!cursor.ok() || width <= 0) {
        return std::nullopt;
    }
    const auto colourStride = bitmapRowStride(static_cast<std::size_t>(width), bitsPerPixel);
    const auto maskStride = bitmapRowStride(static_cast<std::size_t>(width), 1);
    const auto colourBytes =
        colourStride ? checkedMul(*colourStride, static_cast<std::size_t>(height)) : std::nullopt;
    const auto maskBytes =
        maskStride ? checkedMul(*maskStride, static_cast<std::size_t>(height)) : std::nullopt;
    if (!colourBytes || !maskBytes) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> colours = cursor.take(*colourBytes);
    const std::span<const std::uint8_t> mask = cursor.take(*maskBytes);
    const bool hasMask = !mask.empty();
    if (colours.empty() || (!hasMask && bitsPerPixel != 32)) {
        return std::nullopt;
    }
    std::optional<Picture> picture = allocatePicture(width, height, request);
    if (!picture) {
        return std::nullopt;
    }

    bool anyAlpha = false;
    if (bitsPerPixel == 32) {
        for (std::size_t i = 3; i < colours.size(); i += 4) {
            anyAlpha = anyAlpha || colours[i] != 0;
        }
    }
    for (int y = 0; y < picture->height; ++y) {
        const std::size_t storedRow = static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* in = colours.data() + storedRow * *colourStride;
        const std::uint8_t* maskRow = hasMask ? mask.data() + storedRow * *maskStride : nullptr;
        std::uint32_t* out = picture->row(y);
        for (int x = 0; x < picture->width; ++x) {
            std::uint32_t pixel = 0;
            switch (bitsPerPixel) {
            case 1:
                pixel = table[in[x / 8] >> (7 - x % 8) & 1];
                break;
            case 4:
                pixel = table[x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F];
                break;
            case 8:
                pixel = table[in[x]];
                break;
            case 24:
                pixel = opaque(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            default:
                pixel = opaque(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                if (anyAlpha) {
                    pixel = (pixel & 0x00FFFFFFu) | std::uint32_t{in[4 * x + 3]} << 24;
                }
                break;
            }
            const bool masked =
                maskRow != nullptr && !anyAlpha && (maskRow[x / 8] >> (7 - x % 8) & 1) != 0;
            out[x] = masked ? 0u : pixel;
        }
    }
    return picture;
}

} // namespace

std::optional<Picture> decodeIcon(std::span<const std::uint8_t> bytes,
                                  const DecodeRequest& request) {
    ByteCursor cursor(bytes);
    const std::uint16_t reserved = cursor.u16le();
    const std::uint16_t type = cursor.u16le();
    const std::uint16_t count = cursor.u16le();
    if (!cursor.ok() || reserved != 0 || (type != 1 && type != 2) || count == 0) {
        return std::nullopt;
    }
    const std::optional<IconEntry> entry = chooseEntry(cursor, count);
    if (!entry || entry->offset > bytes.size() || entry->size > bytes.size() - entry->offset) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> image = bytes.subspan(entry->offset, entry->size);
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
    if (image.size() >= 4 &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) {
        return std::nullopt; // a PNG entry is not a picture for a canvas
    }
    return decodeIconBitmap(image, request);
}

} // namespace kelmora::imaging
