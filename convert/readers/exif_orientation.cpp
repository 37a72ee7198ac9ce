// SPDX-License-Identifier: MIT
#include "convert/readers/exif_orientation.h"

namespace kelmora::convert {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
// An IFD entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value field.
constexpr std::size_t kEntrySize = 12;

// Integers in the block's byte order, every read checked against its end.
struct TiffBytes {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    // The check compares count against the bytes left after at instead of adding the two, so a
    // huge offset cannot wrap around.
    bool holds(std::uint64_t at, std::uint64_t count) const {
        return at <= bytes.size() && count <= bytes.size() - at;
    }
    // The caller must first have checked holds(at, 2). This method does no bounds check of its
    // own.
    std::uint16_t u16(std::size_t at) const {
        const unsigned first = bytes[at];
        const unsigned second = bytes[at + 1];
        return static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    // The two 16-bit halves are combined in the block's order. Big-endian puts the first half on
    // top.
    std::uint32_t u32(std::size_t at) const {
        const std::uint32_t first = u16(at);
        const std::uint32_t second = u16(at + 2);
        return bigEndian ? first << 16 | second : second << 16 | first;
    }
};

// Where the tag's value lies in the block: the first two bytes of its entry's value field.
std::optional<std::size_t> orientationValueAt(std::span<const std::uint8_t> exif) {
    TiffBytes tiff{exif};
    // The header is 8 bytes: the order mark, the number 42, and the 4-byte offset of IFD0.
    if (!tiff.holds(0, 8)) {
        return std::nullopt;
    }
    if (exif[0] == 'M' && exif[1] == 'M') {
        tiff.bigEndian = true;
    } else if (exif[0] != 'I' || exif[1] != 'I') {
        return std::nullopt;
    }
    if (tiff.u16(2) != 42) {
        return std::nullopt;
    }
    // The offset is kept in 64 bits so that adding entry offsets to it cannot overflow.
    const std::uint64_t ifd = tiff.u32(4);
    if (!tiff.holds(ifd, 2)) {
        return std::nullopt;
    }
    const std::uint16_t count = tiff.u16(static_cast<std::size_t>(ifd));
    // At most 65,535 entries, each within the block: bounded by its size.
    for (std::uint64_t i = 0; i < count; ++i) {
        // With IFD0 at 8, entry 0 starts at 10 and entry 1 at 22.
        const std::uint64_t entry = ifd + 2 + i * kEntrySize;
        if (!tiff.holds(entry, kEntrySize)) {
            return std::nullopt;
        }
        const auto at = static_cast<std::size_t>(entry);
        if (tiff.u16(at) == kOrientationTag) {
            // The value is only found inline in the value field when the tag is one SHORT. Any
            // other type or count is treated as damaged.
            if (tiff.u16(at + 2) != kShortType || tiff.u32(at + 4) != 1) {
                return std::nullopt;
            }
            // The value field follows the tag, the type and the count, 8 bytes into the entry.
            return at + 8;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> exifOrientation(std::span<const std::uint8_t> exif) {
    const std::optional<std::size_t> at = orientationValueAt(exif);
    if (!at) {
        return std::nullopt;
    }
    // orientationValueAt has already accepted only "MM" or "II", so the first byte alone gives the
    // order.
    return TiffBytes{exif, exif[0] == 'M'}.u16(*at);
}

bool setExifOrientation(std::span<std::uint8_t> exif, int orientation) {
    const std::optional<std::size_t> at = orientationValueAt(exif);
    if (!at) {
        return false;
    }
    // Only the low 16 bits of orientation are stored.
    const auto value = static_cast<std::uint16_t>(orientation);
    const bool bigEndian = exif[0] == 'M';
    // The value is written in the block's own order. For example, orientation 6 in a big-endian
    // block becomes the bytes 0 and 6.
    exif[*at] = static_cast<std::uint8_t>(bigEndian ? value >> 8 : value);
    exif[*at + 1] = static_cast<std::uint8_t>(bigEndian ? value : value >> 8);
    return true;
}

std::vector<std::uint8_t> exifWithOnlyOrientation(int orientation) {
    const auto value = static_cast<std::uint16_t>(orientation);
    // The result is 26 bytes: an 8-byte header, a 2-byte count, one 12-byte entry and a zero
    // 4-byte offset for the next IFD.
    return {
        'I',
        'I',
        42,
        0,
        8,
        0,
        0,
        0, // header: IFD0 at offset 8
        1,
        0, // one entry
        kOrientationTag & 0xFF,
        kOrientationTag >> 8,
        kShortType,
        0,
        1,
        0,
        0,
        0,
        static_cast<std::uint8_t>(value),
        static_cast<std::uint8_t>(value >> 8),
        0,
        0,
        0,
        0,
        0,
        0, // no next IFD
    };
}

} // namespace kelmora::convert
