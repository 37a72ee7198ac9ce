// SPDX-License-Identifier: MIT
// A decoded picture delivered a row at a time, top row first, in the manner of libjpeg's cjpeg
// source modules: a reader accepts or refuses a file, then its source starts and gives rows.
#pragma once

#include "imaging/outcome.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

namespace kelmora::convert {

enum class PixelForm {
    Indexed,     // 1 byte: an index into the palette
    Gray,        // 1 byte
    Colour,      // 3 bytes: red, green, blue
    ColourBgr,   // 3 bytes: blue, green, red, as bitmaps store them
    ColourAlpha, // 4 bytes: alpha, red, green, blue
};

inline int bytesPerPixel(PixelForm form) {
    switch (form) {
    case PixelForm::Colour:
    case PixelForm::ColourBgr:
        return 3;
    case PixelForm::ColourAlpha:
        return 4;
    default:
        return 1;
    }
}

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
};

class RowSource {
public:
    virtual ~RowSource() = default;

    // Fills the next row (width x bytesPerPixel(form) bytes); false when decoding fails.
    virtual bool readRow(std::span<std::uint8_t> row) = 0;

    // The next row, where the source holds rows already decoded: a view valid until the next
    // call, so that the encoder takes it without a copy. Empty when decoding fails. Other
    // sources read it into `scratch`.
    virtual std::span<const std::uint8_t> nextRow(std::span<std::uint8_t> scratch) {
        return readRow(scratch) ? scratch : std::span<const std::uint8_t>{};
    }

    int width = 0;
    int height = 0;
    PixelForm form = PixelForm::Colour;
    std::array<PaletteEntry, 256> palette{};
};

// The open source file, shared by the readers; each reader starts from offset 0.
struct SourceFile {
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
};

// A reader's answer: a source of rows; not its format, so the next reader may try; or its
// format, but refused for good (damaged, unsupported, beyond the caps).
using Accepted = imaging::Outcome<std::unique_ptr<RowSource>>;
using Accept = Accepted (*)(SourceFile& source);

} // namespace kelmora::convert
