// SPDX-License-Identifier: MIT
// The source file as the readers see it: the open file, its first bytes (read once, for every
// reader's signature), and what the caller asks of the readers.
#pragma once

#include "convert/readers/row_source.h"
#include "imaging/outcome.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace kelmora::convert {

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
    // The threads this conversion may keep busy, the encoder's included (threadsOf): with one,
    // the rows are decoded on the encoder's thread; with more, a reader may decode on a thread of
    // its own or hand its library as many. 0: every core this process may use.
    int threads = 0;
};

// `threads` as a count of threads: 0 becomes the cores this process may use.
int threadsOf(int threads);

class ReaderMessages;

// How many of a file's first bytes the readers are given: every signature lies within them
// (Photo CD's past byte 2048), and so do the WebP header and first chunks that libwebp's
// feature probe reads.
inline constexpr std::size_t kFirstBytes = 4096;

// The open source file, shared by the readers; each reader starts from offset 0.
class SourceFile {
public:
    // Reads the file's first bytes, for every reader that is tried on it.
    SourceFile(std::FILE* file, std::uint64_t size, ReadingRequest request = {},
               ReaderMessages* messages = nullptr);

    // The first kFirstBytes bytes, or as many as the file holds.
    std::span<const std::uint8_t> first() const { return *first_; }

    std::FILE* file = nullptr;
    std::uint64_t size = 0;
    ReadingRequest request;
    // Where set, the reader's library's warnings and errors while it decodes go here.
    ReaderMessages* messages = nullptr;

private:
    // Shared with the copies that sources keep of the file.
    std::shared_ptr<const std::vector<std::uint8_t>> first_;
};

// A reader's answer: a source of rows; not its format, or a kind of it the reader does not
// read, so the next reader may try; or its format, but refused for good (damaged, beyond the
// caps).
using Accepted = imaging::Outcome<std::unique_ptr<RowSource>>;
using Accept = Accepted (*)(SourceFile& source);

} // namespace kelmora::convert
