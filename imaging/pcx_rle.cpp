// SPDX-License-Identifier: MIT
#include "imaging/pcx_rle.h"

#include <algorithm>
#include <cstring>

namespace kelmora::imaging {

namespace {

std::uint64_t word(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Eight coded bytes none of which is a repeat marker (both top bits set): eight plain bytes.
bool eightPlain(std::uint64_t coded) {
    constexpr std::uint64_t kTopBits = 0x8080808080808080u;
    return (coded & coded << 1 & kTopBits) == 0;
}

} // namespace

std::size_t decodePcxRuns(std::span<const std::uint8_t> coded, std::span<std::uint8_t> line,
                          std::size_t& filled) {
    const std::uint8_t* in = coded.data();
    const std::uint8_t* const inEnd = in + coded.size();
    std::uint8_t* out = line.data() + filled;
    std::uint8_t* const outEnd = line.data() + line.size();
    // In photographs most runs are one byte long, alone or as a pair escaping a byte of 0xC0 or
    // more: both are taken without a branch on which they are. A repeat count of 0 writes a byte
    // that the next one overwrites.
    while (out < outEnd && inEnd - in >= 2) {
        // Most writers store bytes below 0xC0 as themselves: where they follow each other, eight
        // at a time.
        if (in[0] < 0xC0) {
            while (outEnd - out >= 8 && inEnd - in >= 8 && eightPlain(word(in))) {
                std::memcpy(out, in, 8);
                out += 8;
                in += 8;
            }
            if (out == outEnd || inEnd - in < 2) {
                break;
            }
        }
        const std::uint8_t byte = in[0];
        const bool run = byte >= 0xC0;
        const std::uint8_t value = run ? in[1] : byte;
        const auto count =
            std::min<std::size_t>(run ? byte & 0x3F : 1, static_cast<std::size_t>(outEnd - out));
        *out = value;
        if (count > 1) {
            std::memset(out + 1, value, count - 1);
        }
        out += count;
        in += run ? 2 : 1;
    }
    // The last coded byte: a byte of its own, or a marker whose value is yet to come.
    if (out < outEnd && in < inEnd && *in < 0xC0) {
        *out++ = *in++;
    }
    filled = static_cast<std::size_t>(out - line.data());
    return static_cast<std::size_t>(in - coded.data());
}

bool decodePcxLine(base::ByteCursor& data, std::span<std::uint8_t> line) {
    std::size_t filled = 0;
    data.skip(decodePcxRuns(data.rest(), line, filled));
    if (filled < line.size()) {
        std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
        return false;
    }
    return true;
}

bool readPcxHeader(base::ByteCursor& cursor, PcxHeader& header) {
    if (cursor.size() < kPcxHeaderSize) {
        return false;
    }
    cursor.seek(0);
    header.manufacturer = cursor.u8();
    header.version = cursor.u8();
    header.encoding = cursor.u8();
    header.bitsPerPixel = cursor.u8();
    header.left = cursor.u16le();
    header.top = cursor.u16le();
    header.right = cursor.u16le();
    header.bottom = cursor.u16le();
    cursor.seek(65);
    header.planes = cursor.u8();
    header.bytesPerLine = cursor.u16le();
    cursor.seek(kPcxHeaderSize);
    return cursor.ok();
}

} // namespace kelmora::imaging
