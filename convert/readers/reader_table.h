// SPDX-License-Identifier: MIT
// The readers, in the order in which they are tried: ConvertImageFile's six, and the command
// line's, which are ConvertImageFile's six first, in their order and with their results (PNG read
// faster where it is plain, to the same rows), then readers for the kinds and formats those six
// leave, each through its own library. ConvertImageFile never reaches these, so the save's JPEG
// never changes.
#pragma once

#include "convert/readers/row_source.h"

#include <span>

namespace kelmora::convert {

Accepted acceptJpeg(SourceFile& source);
Accepted acceptBmp(SourceFile& source);
Accepted acceptTiff(SourceFile& source);
Accepted acceptPng(SourceFile& source);
Accepted acceptPcx(SourceFile& source);
Accepted acceptPhotoCd(SourceFile& source);

// A Photo CD image pack: its signature at byte 2048, and room for the 768 x 512 base picture
// (luma and half-width chroma, 1.5 bytes a pixel) at 0x30000.
inline constexpr std::uint64_t kPhotoCdSignatureAt = 2048;
inline constexpr char kPhotoCdSignature[] = "PCD_IPI";
inline constexpr std::uint64_t kPhotoCdSmallestFile = 0x30000 + 768 * 512 * 3 / 2;

enum class Decoding {
    OnCallersThread,
    OnOwnThread, // decoding costs about as much as encoding: it overlaps on the second core
};

struct Reader {
    Accept accept;
    Decoding decoding;
};

// TIFF streams its strips on a thread of its own (TiffStripStream). PCX is cheap to decode, but
// its coded data is larger than the picture.
inline constexpr Reader kReaders[] = {
    {&acceptJpeg, Decoding::OnOwnThread},     {&acceptBmp, Decoding::OnCallersThread},
    {&acceptTiff, Decoding::OnCallersThread}, {&acceptPng, Decoding::OnOwnThread},
    {&acceptPcx, Decoding::OnOwnThread},      {&acceptPhotoCd, Decoding::OnCallersThread},
};

// The reader's answer, its rows decoded as the reader's entry says.
Accepted acceptWith(const Reader& reader, SourceFile& source);

// The answer of the first reader in `readers` that knows the file's format. When none does: the
// last kind that a reader knew but does not read, as UnsupportedKind; or the last reader that
// knew the signature, as SignatureOnly; or else NotThisFormat.
Accepted acceptSource(SourceFile& source, std::span<const Reader> readers = kReaders);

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

// libtiff and libheif are loaded when the first file of their kind is read (tiff_on_demand.cpp,
// heif_on_demand.cpp); each true where its library is loaded (libheif also initialised, its
// codecs with it).
bool loadTiffLibrary();
bool loadHeifLibrary();

} // namespace kelmora::convert
