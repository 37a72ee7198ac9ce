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
};

// What the caller asks of the readers beyond the colours of the pixels. Both cost nothing when
// not asked, and a picture read without them is the one ConvertImageFile has always written.
struct ReadingRequest {
    // The ICC profile and the EXIF block into RowSource::metadata.
    bool metadata = false;
    // Transparency as well: grey with alpha as GrayAlpha, and a palette's alpha. Without it,
    // the colours under transparent pixels are given as they are stored.
    bool alpha = false;
    // Not zero: the picture will be scaled down to fit this box, either way round (a turn in
    // its metadata may swap it), so a reader that can decode at a fraction of the size does so,
    // down to the smallest that still fills the box.
    PictureSize thumbnailBox;
};

class ReaderMessages;

// The open source file, shared by the readers; each reader starts from offset 0.
struct SourceFile {
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
    ReadingRequest request;
    // Where set, the reader's library's warnings and errors while it decodes go here.
    ReaderMessages* messages = nullptr;
};

// A reader's answer: a source of rows; not its format, or a kind of it the reader does not
// read, so the next reader may try; or its format, but refused for good (damaged, beyond the
// caps).
using Accepted = imaging::Outcome<std::unique_ptr<RowSource>>;
using Accept = Accepted (*)(SourceFile& source);

} // namespace kelmora::convert
