// SPDX-License-Identifier: MIT
#include "convert/readers/exif_extent.h"

#include "base/byte_cursor.h"

#include <iterator>
#include <optional>

namespace kelmora::convert {
namespace {

// Integers of an EXIF block in its byte order, every read bounded by the block.
struct TiffCursor {
    base::ByteCursor cursor;
    bool bigEndian = false;

    std::uint32_t number(std::span<const std::uint8_t> bytes) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            value = value << 8 | bytes[bigEndian ? i : bytes.size() - 1 - i];
        }
        return value;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(cursor.take(2))); }
    std::uint32_t u32() { return number(cursor.take(4)); }
};

constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kThumbnailTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;
constexpr std::uint16_t kExifIfdTag = 0x8769;

// Bytes of one value of the TIFF field types 1 to 12; 0 for another type, whose values cannot
// be placed.
std::uint64_t bytesOfType(std::uint16_t type) {
    constexpr std::uint8_t kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(kBytes) ? kBytes[type] : 0;
}

struct Directory {
    // Its entries, the values they point to, and a thumbnail it points to lie within the block.
    bool within = false;
    std::uint32_t next = 0;
    std::uint32_t exifIfd = 0;
};

Directory directoryAt(TiffCursor& tiff, std::uint32_t offset) {
    Directory directory;
    const std::uint64_t size = tiff.cursor.size();
    bool valuesWithin = true;
    // Where a thumbnail is, a length alone says nothing.
    std::optional<std::uint64_t> thumbnail;
    std::uint64_t thumbnailLength = 0;
    tiff.cursor.seek(offset);
    const std::uint16_t count = tiff.u16();
    for (unsigned i = 0; i < count && tiff.cursor.ok(); ++i) {
        const std::uint16_t tag = tiff.u16();
        const std::uint16_t type = tiff.u16();
        const std::uint64_t bytes = bytesOfType(type) * tiff.u32();
        const std::span<const std::uint8_t> field = tiff.cursor.take(4);
        if (field.empty()) {
            break;
        }
        const std::uint32_t value = tiff.number(type == kShortType ? field.first(2) : field);
        if (bytes > 4 && (value > size || bytes > size - value)) {
            valuesWithin = false;
        }
        if (tag == kExifIfdTag) {
            directory.exifIfd = value;
        } else if (tag == kThumbnailTag) {
            thumbnail = value;
        } else if (tag == kThumbnailLengthTag) {
            thumbnailLength = value;
        }
    }
    directory.next = tiff.u32();
    directory.within = tiff.cursor.ok() && valuesWithin &&
                       (!thumbnail || (*thumbnail <= size && thumbnailLength <= size - *thumbnail));
    return directory;
}

} // namespace

bool exifReachesPastItsEnd(std::span<const std::uint8_t> exif) {
    TiffCursor tiff{base::ByteCursor(exif)};
    const std::span<const std::uint8_t> order = tiff.cursor.take(2);
    if (order.size() != 2 || order[0] != order[1] || (order[0] != 'I' && order[0] != 'M')) {
        return false;
    }
    tiff.bigEndian = order[0] == 'M';
    if (tiff.u16() != 42) {
        return false;
    }
    const Directory first = directoryAt(tiff, tiff.u32());
    if (!first.within) {
        return true;
    }
    if (first.exifIfd != 0 && !directoryAt(tiff, first.exifIfd).within) {
        return true;
    }
    return first.next != 0 && !directoryAt(tiff, first.next).within;
}

} // namespace kelmora::convert
