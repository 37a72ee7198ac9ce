// Windows bitmaps for canvases: uncompressed 1, 4, 8 bits with a colour table, 24 and 32 bits.
#include "imaging/byte_cursor.h"
#include "imaging/canvas_decoders.h"
#include "imaging/checked_size.h"

#include <array>

namespace kelmora::imaging {
namespace {

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

struct ColourTable {
    std::array<std::uint32_t, 256> colours{};
    std::size_t count = 0;

    // Indices beyond the table show black, as an empty entry would.
    std::uint32_t at(std::size_t index) const {
        return index < count ? colours[index] : 0xFF000000u;
    }
};

} // namespace

std::optional<Picture> decodeBmp(std::span<const std::uint8_t> bytes,
                                 const DecodeRequest& request) {
    ByteCursor file(bytes);
    if (file.u8() != 'B' || file.u8() != 'M') {
        return std::nullopt;
    }
    file.skip(8);
    const std::uint32_t pixelOffset = file.u32le();
    const std::uint32_t headerSize = file.u32le();
    const std::int32_t width = file.s32le();
    const std::int32_t signedHeight = file.s32le();
    file.u16le(); // planes
    const std::uint16_t bitsPerPixel = file.u16le();
    const std::uint32_t compression = file.u32le();
    file.skip(12); // image size, resolution
    const std::uint32_t coloursUsed = file.u32le();
    if (!file.ok() || headerSize < kInfoHeaderSize || compression != kUncompressed) {
        return std::nullopt;
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
        bitsPerPixel != 32) {
        return std::nullopt;
    }
    // A negative height stores the top row first.
    const bool topDown = signedHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t{signedHeight} : signedHeight;

    ColourTable table;
    if (bitsPerPixel <= 8) {
        const std::size_t capacity = std::size_t{1} << bitsPerPixel;
        table.count = coloursUsed == 0 || coloursUsed > capacity ? capacity : coloursUsed;
        ByteCursor entries(bytes);
        entries.seek(kFileHeaderSize + std::size_t{headerSize});
        for (std::size_t i = 0; i < table.count; ++i) {
            const std::uint8_t b = entries.u8();
            const std::uint8_t g = entries.u8();
            const std::uint8_t r = entries.u8();
            entries.u8();
            table.colours[i] = opaque(r, g, b);
        }
        if (!entries.ok()) {
            return std::nullopt;
        }
    }

    // The file must hold every row before any storage is taken for the picture, so that a few
    // bytes claiming a huge picture cost nothing.
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const auto stride = bitmapRowStride(static_cast<std::size_t>(width), bitsPerPixel);
    const auto pixelBytes =
        stride ? checkedMul(*stride, static_cast<std::size_t>(height)) : std::nullopt;
    if (!pixelBytes || pixelOffset > bytes.size() || bytes.size() - pixelOffset < *pixelBytes) {
        return std::nullopt;
    }
    std::optional<Picture> picture = allocatePicture(width, height, request);
    if (!picture) {
        return std::nullopt;
    }
    for (int y = 0; y < picture->height; ++y) {
        const std::size_t storedRow = topDown ? y : static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* in = bytes.data() + pixelOffset + storedRow * *stride;
        std::uint32_t* out = picture->row(y);
        for (int x = 0; x < picture->width; ++x) {
            switch (bitsPerPixel) {
            case 1:
                out[x] = table.at(in[x / 8] >> (7 - x % 8) & 1);
                break;
            case 4:
                out[x] = table.at(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
                break;
            case 8:
                out[x] = table.at(in[x]);
                break;
            case 24:
                out[x] = opaque(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            default: // 32: the fourth byte is unused in an uncompressed bitmap
                out[x] = opaque(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                break;
            }
        }
    }
    return picture;
}

} // namespace kelmora::imaging
