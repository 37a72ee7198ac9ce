// SPDX-License-Identifier: MIT
// The converter's readers: one table, an entry per reader, in the order in which they are tried.
// Each caller reads with a view of it: the save's conversion (ConvertImageFile) with its six
// readers, the command line and the C library with theirs. A reader is tried on a source only
// where its sniff knows the source's first bytes; it checks them again itself, so that it can
// also be called alone, and refuses with its own reason.
#pragma once

#include "convert/readers/source_file.h"
#include "imaging/format_signatures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace kelmora::convert {

// Each in its format's file.
Accepted acceptJpeg(SourceFile& source);
// CMYK and YCCK, turned into RGB.
Accepted acceptCmykJpeg(SourceFile& source);
// 24 bits.
Accepted acceptBmp(SourceFile& source);
// 1, 4 and 8 bits with a palette, 16 and 32 bits, RLE4 and RLE8; names every other kind.
Accepted acceptBmpOfOtherDepths(SourceFile& source);
Accepted acceptTiff(SourceFile& source);
// 8 bits or fewer per sample.
Accepted acceptPng(SourceFile& source);
// As acceptPng, with plain pictures inflated by ISA-L (png_fast_rows.h): the same rows.
Accepted acceptFastPng(SourceFile& source);
// 16 bits per sample, scaled to 8.
Accepted acceptPngOf16Bits(SourceFile& source);
Accepted acceptPcx(SourceFile& source);
Accepted acceptPhotoCd(SourceFile& source);
Accepted acceptHeif(SourceFile& source);
Accepted acceptWebp(SourceFile& source);
Accepted acceptGif(SourceFile& source);
// The first frame, turned as the file says, with the ICC profile of its decoded pixels.
Accepted acceptJxl(SourceFile& source);
// PPM, PGM and PBM, binary and plain.
Accepted acceptNetpbm(SourceFile& source);
Accepted acceptTarga(SourceFile& source);
// Icons and cursors: the largest, deepest entry, through the canvases' icon decoder.
Accepted acceptIcon(SourceFile& source);

// The signatures of the formats only the converter reads, each in its reader's file; those that
// canvases show too are in imaging/format_signatures.h. Each answers from the bytes it is given,
// however few.
// The 24-bit BMP reader has always taken an OS/2 bitmap array's "BA" for a bitmap's "BM" as well.
bool hasBmpOrBitmapArraySignature(imaging::FirstBytes bytes);
// PNG's eight bytes.
bool hasPngSignature(imaging::FirstBytes bytes);
// A TIFF header: classic or BigTIFF, in either byte order.
bool hasTiffSignature(imaging::FirstBytes bytes);
// A RIFF container of the WEBP form.
bool hasWebpSignature(imaging::FirstBytes bytes);
// An ISO base media file type box ("ftyp"), which HEIF and AVIF files open with; its brands, which
// the reader reads, say which kind of file it is.
bool hasFileTypeBox(imaging::FirstBytes bytes);
// A Photo CD image pack's "PCD_IPI" at byte 2048.
bool hasPhotoCdSignature(imaging::FirstBytes bytes);
// A JPEG XL codestream, or the container's signature box.
bool hasJxlSignature(imaging::FirstBytes bytes);
// "P1" to "P6" and whitespace or a comment after it.
bool hasNetpbmSignature(imaging::FirstBytes bytes);
// Targa has no signature: an 18-byte header whose image type, colour map, depth and size hold
// together.
bool hasTargaHeader(imaging::FirstBytes bytes);

// A Photo CD image pack: its signature, and room for the 768 x 512 base picture (luma and
// half-width chroma, 1.5 bytes a pixel) at 0x30000.
inline constexpr std::uint64_t kPhotoCdSignatureAt = 2048;
inline constexpr char kPhotoCdSignature[] = "PCD_IPI";
inline constexpr std::uint64_t kPhotoCdSmallestFile = 0x30000 + 768 * 512 * 3 / 2;

// Loads the library that a reader loads the first time it calls it (library_on_demand.h); true
// where it is there. Where the build links it instead, it is there from the start.
using LoadLibrary = bool (*)();
bool loadTiffLibrary();
// Initialises libheif too, and with it its codecs.
bool loadHeifLibrary();
// libjxl and its thread runner.
bool loadJxlLibrary();

enum class Decoding {
    OnCallersThread,
    OnOwnThread, // decoding costs about as much as encoding: it overlaps on the second core
};

enum class Callers {
    SaveAndCommandLine, // ConvertImageFile (the save's conversion), the command line, the C API
    Save,               // ConvertImageFile only: the command line reads the same rows faster
    CommandLine,        // the command line and the C API only, so the save's JPEG never changes
};

struct Reader {
    const char* name = "";
    // The format as every list a user reads names it (the help, the manual page, the README, the
    // C header); readers of one format share it.
    const char* format = "";
    // Null: tried on every source.
    bool (*sniff)(imaging::FirstBytes bytes) = nullptr;
    Accept accept = nullptr;
    LoadLibrary library = nullptr;
    Decoding decoding = Decoding::OnCallersThread;
    Callers callers = Callers::CommandLine;
};

// TIFF streams its strips on a thread of its own (TiffStripStream). PCX is cheap to decode, but
// its coded data is larger than the picture. Bitmaps are read straight from the file. libheif
// decodes the whole picture before the first row, and WebP is decoded whole before it is
// accepted: their rows are views that a thread would copy. LZW costs a fraction of the encoding:
// a thread would only add a copy of each row. Netpbm's and Targa's rows are stored or simply
// coded: read on the caller's thread, as bitmaps are. RLE bitmaps and icons are decoded whole,
// and cheaply, before they are accepted.
inline constexpr Reader kReaderTable[] = {
    {"JPEG", "JPEG", &imaging::hasJpegSignature, &acceptJpeg, nullptr, Decoding::OnOwnThread,
     Callers::SaveAndCommandLine},
    {"BMP of 24 bits", "BMP", &hasBmpOrBitmapArraySignature, &acceptBmp, nullptr,
     Decoding::OnCallersThread, Callers::SaveAndCommandLine},
    {"TIFF", "TIFF", &hasTiffSignature, &acceptTiff, &loadTiffLibrary, Decoding::OnCallersThread,
     Callers::SaveAndCommandLine},
    {"PNG", "PNG", &hasPngSignature, &acceptPng, nullptr, Decoding::OnOwnThread, Callers::Save},
    {"PNG through ISA-L", "PNG", &hasPngSignature, &acceptFastPng, nullptr, Decoding::OnOwnThread,
     Callers::CommandLine},
    {"PCX", "PCX", &imaging::hasPcxSignature, &acceptPcx, nullptr, Decoding::OnOwnThread,
     Callers::SaveAndCommandLine},
    {"Photo CD", "Photo CD", &hasPhotoCdSignature, &acceptPhotoCd, nullptr,
     Decoding::OnCallersThread, Callers::SaveAndCommandLine},
    {"CMYK JPEG", "JPEG", &imaging::hasJpegSignature, &acceptCmykJpeg, nullptr,
     Decoding::OnOwnThread, Callers::CommandLine},
    {"PNG of 16 bits", "PNG", &hasPngSignature, &acceptPngOf16Bits, nullptr, Decoding::OnOwnThread,
     Callers::CommandLine},
    {"BMP of other depths", "BMP", &imaging::hasBmpSignature, &acceptBmpOfOtherDepths, nullptr,
     Decoding::OnCallersThread, Callers::CommandLine},
    {"HEIF", "HEIF", &hasFileTypeBox, &acceptHeif, &loadHeifLibrary, Decoding::OnCallersThread,
     Callers::CommandLine},
    {"WebP", "WebP", &hasWebpSignature, &acceptWebp, nullptr, Decoding::OnCallersThread,
     Callers::CommandLine},
    {"GIF", "GIF", &imaging::hasGifSignature, &acceptGif, nullptr, Decoding::OnCallersThread,
     Callers::CommandLine},
    {"JPEG XL", "JPEG XL", &hasJxlSignature, &acceptJxl, &loadJxlLibrary, Decoding::OnCallersThread,
     Callers::CommandLine},
    {"PPM, PGM and PBM", "PPM", &hasNetpbmSignature, &acceptNetpbm, nullptr,
     Decoding::OnCallersThread, Callers::CommandLine},
    {"ICO and CUR", "ICO", &imaging::hasIconOrCursorSignature, &acceptIcon, nullptr,
     Decoding::OnCallersThread, Callers::CommandLine},
    // Last: with no signature, a header of another format can pass for Targa's, and the reader
    // that knows that format must have taken the file first.
    {"Targa", "Targa", &hasTargaHeader, &acceptTarga, nullptr, Decoding::OnCallersThread,
     Callers::CommandLine},
};

// The entries a caller reads with, in the table's order. Picked while compiling, so that a
// program that converts only as the save does links none of the other readers, nor their
// libraries.
template <Callers caller> constexpr auto readersOf() {
    constexpr auto serves = [](const Reader& reader) {
        return reader.callers == caller || reader.callers == Callers::SaveAndCommandLine;
    };
    std::array<Reader, std::ranges::count_if(kReaderTable, serves)> readers{};
    std::ranges::copy_if(kReaderTable, readers.begin(), serves);
    return readers;
}

inline constexpr auto kSaveReaders = readersOf<Callers::Save>();
inline constexpr auto kCommandLineReaders = readersOf<Callers::CommandLine>();

// The readers the C API (and so kelmora-convert) reads with: kCommandLineReaders. Defined alone in
// a file of its own (reader_list.cpp), so that a test build of the command line can link a list
// of its own.
std::span<const Reader> commandLineReaders();

// The table's entry with this accept, for tests and fuzz targets that read with one reader; an
// accept not in the table gets an entry of its own.
constexpr Reader readerOf(Accept accept) {
    for (const Reader& reader : kReaderTable) {
        if (reader.accept == accept) {
            return reader;
        }
    }
    return {.accept = accept};
}

// The same, decoding on the thread `decoding` says.
constexpr Reader readerOf(Accept accept, Decoding decoding) {
    Reader reader = readerOf(accept);
    reader.decoding = decoding;
    return reader;
}

// The reader's answer, its rows decoded as the reader's entry says.
Accepted acceptWith(const Reader& reader, SourceFile& source);

// The answer of the first reader in `readers` that takes the file. When none does: the last kind
// that a reader knew but does not read, as UnsupportedKind; or the last reader that knew the
// signature, as SignatureOnly; or else NotThisFormat.
Accepted acceptSource(SourceFile& source, std::span<const Reader> readers = kSaveReaders);

} // namespace kelmora::convert
