// SPDX-License-Identifier: MIT
// A decoded picture delivered a row at a time, top row first, in the manner of libjpeg's cjpeg
// source modules: a reader accepts or refuses a file (source_file.h), then its source starts and
// gives rows, which the encoder takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelmora::convert {

enum class PixelForm {
    Indexed,     // 1 byte: an index into the palette
    Gray,        // 1 byte
    Colour,      // 3 bytes: red, green, blue
    ColourBgr,   // 3 bytes: blue, green, red, as bitmaps store them
    ColourAlpha, // 4 bytes: alpha, red, green, blue
    ColourBgrx,  // 4 bytes: blue, green, red, padding, as 32-bit bitmaps store them
    ColourBgra,  // 4 bytes: blue, green, red, alpha
    GrayAlpha,   // 2 bytes: grey, alpha
};

inline int bytesPerPixel(PixelForm form) {
    switch (form) {
    case PixelForm::Colour:
    case PixelForm::ColourBgr:
        return 3;
    case PixelForm::ColourAlpha:
    case PixelForm::ColourBgrx:
    case PixelForm::ColourBgra:
        return 4;
    case PixelForm::GrayAlpha:
        return 2;
    default:
        return 1;
    }
}

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint8_t alpha = 255;
};

// What a source holds besides its pixels, read only when the caller asks for it.
struct Metadata {
    // The ICC profile as stored, in any colour space; the converter decides what it carries.
    std::vector<std::uint8_t> iccProfile;
    // The EXIF block as a TIFF structure, from its byte-order mark on (no "Exif\0\0" before it).
    std::vector<std::uint8_t> exif;
    // Why the source's EXIF block is not in `exif` though the source has one; null otherwise.
    const char* exifLeftOut = nullptr;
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

    // A second source of this picture's rows from `row` on, read independently of this one, so
    // that two threads can each take a part of the picture; this source goes on from where it
    // is. Null where the rows can only be read in order, one after the other.
    virtual std::unique_ptr<RowSource> rowsFrom(int row) const {
        (void)row;
        return nullptr;
    }

    // After the picture was read in two parts (this source and one from rowsFrom): null where the
    // parts gave the rows the picture gives when read in order; else a new source that reads it
    // in order from the top. A damaged file's repair can depend on the rows before the damage
    // (libtiff goes on past a strip it cannot read with the previous strip's pixels), which the
    // lower part, read on its own, does not have.
    virtual std::unique_ptr<RowSource> inOrderAfterParts() { return nullptr; }

    int width = 0;
    int height = 0;
    // The picture's own size where the reader gives it smaller (a JPEG decoded at a fraction of
    // its size for a thumbnail); else zero, and width and height are the picture's size.
    PictureSize fullSize;
    PixelForm form = PixelForm::Colour;
    std::array<PaletteEntry, 256> palette{};
    Metadata metadata;
    // Written as a one-component JPEG whatever the settings: a grey picture of a kind that cjpeg
    // writes so (a bitmap whose palette holds only greys), for the same bytes as cjpeg.
    bool oneComponent = false;
    // The threads besides the caller's that this source keeps busy while its rows are read (a
    // decode thread, TIFF's strip stream), counted against the conversion's threads.
    int ownThreads = 0;
};

} // namespace kelmora::convert
