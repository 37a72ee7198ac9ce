// SPDX-License-Identifier: MIT
// The command line's readers: ConvertImageFile's six first, in their order and with their
// results (PNG read faster where it is plain, to the same rows), then readers for the kinds and
// formats those six leave, each through its own library. ConvertImageFile never reaches these, so
// the save's JPEG never changes.
#pragma once

#include "convert/readers.h"

#include <span>

namespace kelmora::convert {

// PNG as acceptPng reads it, with plain pictures inflated by ISA-L (png_fast_rows.h).
Accepted acceptFastPng(SourceFile& source);
Accepted acceptCmykJpeg(SourceFile& source);
Accepted acceptDeepPng(SourceFile& source);
Accepted acceptMoreBmp(SourceFile& source);
Accepted acceptHeif(SourceFile& source);
Accepted acceptWebp(SourceFile& source);
Accepted acceptGif(SourceFile& source);

inline constexpr Reader kCommandLineReaders[] = {
    kReaders[0],
    kReaders[1],
    kReaders[2],
    {&acceptFastPng, Decoding::OnOwnThread},
    kReaders[4],
    kReaders[5],
    {&acceptCmykJpeg, Decoding::OnOwnThread},
    {&acceptDeepPng, Decoding::OnOwnThread},
    // Rows read straight from the file, as the 24-bit reader reads them.
    {&acceptMoreBmp, Decoding::OnCallersThread},
    // libheif decodes the whole picture before the first row.
    {&acceptHeif, Decoding::OnCallersThread},
    // WebP is decoded whole before it is accepted: its rows are views that a thread would copy.
    {&acceptWebp, Decoding::OnCallersThread},
    // LZW costs a fraction of the encoding: a thread would only add a copy of each row.
    {&acceptGif, Decoding::OnCallersThread},
};

// The readers the C API (and so kelmora-convert) reads with: kCommandLineReaders. Defined alone in
// a file of its own, so that a test build of the command line can link a list of its own.
std::span<const Reader> commandLineReaders();

} // namespace kelmora::convert
