// SPDX-License-Identifier: MIT
// The readers, in the order in which they are tried.
#pragma once

#include "convert/row_source.h"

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

} // namespace kelmora::convert
